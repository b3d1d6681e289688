// Type to select in the cascade through the host with real keys: a typed
// character selects the next entry whose shown name starts with it, without
// case, going round; nothing opens and nothing is chosen; the separator and
// "(Empty)" are never selected; the host's own menu keeps its own answer.
#include "base/module_state.h"
#include "settings/settings.h"
#include "tests/host/menu_reading.h"
#include "tests/support/cascade_fixture.h"
#include "tests/support/kept_fixture.h"
#include "tests/support/model_fixture.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 300;

class CascadeTyping : public CascadeFixture {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        // the three folders that start with 'a' hold a folder each, so that they open
        root = KeptFixtureFolder("cascade-typing", { "names\\", "names\\apple\\", "names\\apple\\core\\",
                                                     "names\\Apricot\\", "names\\Apricot\\stone\\",
                                                     "names\\avocado\\", "names\\avocado\\pit\\",
                                                     "names\\banana.exe", "names\\1999\\",
                                                     "names\\-dash\\", "names\\_under\\", "names\\ spaced\\",
                                                     "names\\&and\\", "names\\zebra.exe", "empty\\" });
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    void SetUp() override
    {
        CascadeFixture::SetUp();
        ListFilesWith("exe");
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }

    // The name of the highlighted entry of level k, "" for none.
    static std::string Highlighted(UINT32 k)
    {
        HMENU menu = CascadeDriver::Level(k)->menu;
        int position = HighlightedMenuItem(menu);
        MenuItem* record = position < 0 ? nullptr : CascadeDriver::RecordAt(menu, position);
        return record ? record->name : "";
    }

    // Types `character` in level k and checks that the menu goes on as it
    // was: still tracked, its keyboard still in level k, no deeper popup, and
    // the highlighted entry is the current one of the cascade.
    ::testing::AssertionResult TypeIn(UINT32 k, char character)
    {
        if (!driver.host.TypeCharacter(character))
            return ::testing::AssertionFailure() << "the menu did not take '" << character << "'";
        if (!driver.host.MenuTracked())
            return ::testing::AssertionFailure() << "'" << character << "' ended the menu";
        MenuLevel* level = CascadeDriver::Level(k);
        if (driver.host.CurrentPopup() != level->menu)
            return ::testing::AssertionFailure() << "'" << character << "' moved the keyboard to another popup";
        if (CascadeDriver::Level(k + 1) && IsWindowVisible(CascadeDriver::Level(k + 1)->menuWindow))
            return ::testing::AssertionFailure() << "'" << character << "' opened a popup";
        int position = HighlightedMenuItem(level->menu);
        if (position >= 0 && CurrentItemId != MakeItemCommandId(k, UINT32(level->entries[position])))
            return ::testing::AssertionFailure() << "the cascade follows another entry than the highlighted one";
        return ::testing::AssertionSuccess();
    }

    static std::string root;
};

std::string CascadeTyping::root;

// With and without the entries' texts: a text never makes a mnemonic.
TEST_F(CascadeTyping, ALetterWithThreeMatchesCyclesThroughThemAndWraps)
{
    for (bool kept : { true, false }) {
        SCOPED_TRACE(kept ? "with texts" : "without texts");
        OwnerDrawnTextKept = kept;
        ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
        HMENU menu = CascadeDriver::Level(1)->menu;
        std::vector<int> matches;
        for (const char* name : { "apple", "Apricot", "avocado" })
            matches.push_back(CascadeDriver::PositionOf(menu, name));
        std::sort(matches.begin(), matches.end());
        ASSERT_GE(matches.front(), 0);
        int banana = CascadeDriver::PositionOf(menu, "banana.exe");
        ASSERT_TRUE(driver.Highlight(1, banana));
        // the matches in menu order from the one after banana on, and round
        auto first = std::upper_bound(matches.begin(), matches.end(), banana);
        std::rotate(matches.begin(), first == matches.end() ? matches.begin() : first, matches.end());
        matches.push_back(matches.front());
        for (size_t press = 0; press < matches.size(); ++press) {
            SCOPED_TRACE("press " + std::to_string(press + 1));
            ASSERT_TRUE(TypeIn(1, press % 2 ? 'A' : 'a'));
            EXPECT_EQ(HighlightedMenuItem(menu), matches[press]) << "selected " << Highlighted(1);
        }
        ASSERT_TRUE(driver.CloseMenu());
        EXPECT_EQ(driver.host.Result().command, 0u) << "typing chose an entry";
    }
}

TEST_F(CascadeTyping, DigitsPunctuationAndALeadingSpaceSelectTheirEntry)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    struct Case { char typed; const char* name; } cases[] = {
        { '1', "1999" }, { '-', "-dash" }, { '_', "_under" }, { '&', "&and" }, { 'Z', "zebra.exe" },
        { ' ', " spaced" },   // typed on a file entry: the menu would choose it
        { '9', nullptr }, { 'q', nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + "'");
        int before = HighlightedMenuItem(menu);
        ASSERT_TRUE(TypeIn(1, c.typed));
        if (c.name)
            EXPECT_EQ(Highlighted(1), c.name);
        else
            EXPECT_EQ(HighlightedMenuItem(menu), before) << "no name starts with it, yet " << Highlighted(1);
    }
    ASSERT_TRUE(driver.CloseMenu());
    EXPECT_EQ(driver.host.Result().command, 0u) << "typing chose an entry";
}

TEST_F(CascadeTyping, RightAndTheCurrentEntryFollowAnEntrySelectedByTyping)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    ASSERT_TRUE(TypeIn(1, 'a'));
    ASSERT_TRUE(TypeIn(1, 'a'));
    std::string selected = Highlighted(1);
    ASSERT_FALSE(selected.empty());
    ASSERT_TRUE(driver.WaitForExamined(1));
    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT, CascadeDriver::StepTimeoutMs));
    ASSERT_TRUE(driver.WaitForLevel(2)) << "Right opened no popup for " << selected;
    char path[MAX_PATH] = "";
    ASSERT_TRUE(SHGetPathFromIDListA(CascadeDriver::Level(2)->folder, path));
    EXPECT_EQ(std::string(path), root + "\\names\\" + selected);
    ASSERT_TRUE(driver.CloseMenu());
}

TEST_F(CascadeTyping, TheSeparatorAndEmptyAreNeverSelected)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\empty"));
    MenuLevel* level = CascadeDriver::Level(1);
    ASSERT_EQ(CascadeDriver::EntryNames(level->menu), (std::vector<std::string>{ "(Empty)", "", root }));
    char parentInitial = root[0];
    struct Case { char typed; int selected; } cases[] = {
        { '(', -1 },             // "(Empty)" stays unselected
        { parentInitial, 2 },    // past the separator to the parent entry
        { parentInitial, 2 },    // the lone match stays
        { '(', 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.typed + "'");
        int before = HighlightedMenuItem(level->menu);
        ASSERT_TRUE(TypeIn(1, c.typed));
        EXPECT_EQ(HighlightedMenuItem(level->menu), c.selected < 0 ? before : c.selected);
        EXPECT_NE(HighlightedMenuItem(level->menu), 1) << "the separator was selected";
    }
    ASSERT_TRUE(driver.CloseMenu());
}

TEST_F(CascadeTyping, TheHostsOwnMenuKeepsTheHostsAnswer)
{
    ASSERT_TRUE(driver.OpenHostMenu(root + "\\names"));
    ASSERT_TRUE(driver.host.HighlightEntry("Treelace"));
    HMENU hostMenu = driver.host.Menu();
    int treelace = HighlightedMenuItem(hostMenu);
    unsigned before = driver.host.MenuCharCount();
    ASSERT_TRUE(driver.host.TypeCharacter('q'));
    EXPECT_EQ(driver.host.MenuCharCount(), before + 1) << "the host's window was not asked";
    EXPECT_EQ(driver.host.LastMenuCharMenu(), hostMenu);
    EXPECT_TRUE(driver.host.MenuTracked());
    EXPECT_EQ(HighlightedMenuItem(hostMenu), treelace) << "the host's menu changed its selection";

    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT, CascadeDriver::StepTimeoutMs));
    ASSERT_TRUE(driver.WaitForLevel(1));
    before = driver.host.MenuCharCount();
    ASSERT_TRUE(TypeIn(1, 'a'));
    EXPECT_EQ(driver.host.MenuCharCount(), before) << "the cascade's popup was left to the host";
    EXPECT_EQ(Highlighted(1)[0] | 0x20, 'a');
    ASSERT_TRUE(driver.CloseMenu());
}

} // namespace
