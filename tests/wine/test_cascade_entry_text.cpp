// The text each owner-drawn entry carries for the system and for screen
// readers: the shown name with its '&' doubled, read back through the menu
// API; no name makes a mnemonic; the item data stays the entry's
// ItemCommandId; the popup is drawn the same with or without the texts.
#include "base/module_state.h"
#include "settings/settings.h"
#include "tests/host/ansi_text.h"
#include "tests/host/menu_reading.h"
#include "tests/support/cascade_fixture.h"
#include "tests/support/kept_fixture.h"
#include "tests/support/model_fixture.h"
#include "tests/support/screen_image.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr DWORD SettleTimeoutMs = 15000;
// é in the ANSI code page of the tests (1252)
const std::string Accented = "caf\xe9";
// Names the code page lacks: the entries show the shell's wide names.
const std::vector<std::wstring> WideNames = { L"\u0416 & \u042F", L"smile-\U0001F600&" };

// Reads an entry's text as UTF-16. A failed read gives a marker instead of an empty string, so it
// cannot be taken for an entry without text. The buffer is twice MAX_PATH because doubling can
// make a name of ampersands twice as long, and cch counts characters here, not bytes.
std::wstring WideTextOf(HMENU menu, int position)
{
    WCHAR text[2 * MAX_PATH] = L"";
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 2 * MAX_PATH;
    return GetMenuItemInfoW(menu, position, TRUE, &info) ? text : L"<unread>";
}

struct EntryReading {
    bool read;
    std::string text;     // as stored, '&' doubled
    UINT type;
    ULONG_PTR data;
};

// Reads text, type and item data in one call. MIIM_STRING together with MIIM_FTYPE asks for the
// text apart from the type, so an owner-drawn entry can report both. When the call fails, read is
// false and the other fields mean nothing.
EntryReading ReadEntry(HMENU menu, int position)
{
    char text[2 * MAX_PATH] = "";
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_DATA;
    info.dwTypeData = text;
    info.cch = sizeof text;
    bool read = GetMenuItemInfoA(menu, position, TRUE, &info) != 0;
    return { read, text, info.fType, info.dwItemData };
}

// Works for narrow and wide strings alike. "Tom & Jerry" becomes "Tom && Jerry", and "a&&b.exe"
// becomes "a&&&&b.exe", because each '&' is doubled on its own whether or not it already stands in
// a pair.
template <typename Text>
Text Doubled(const Text& name)
{
    Text text;
    for (auto c : name) {
        if (c == '&')
            text += c;
        text += c;
    }
    return text;
}

class CascadeEntryText : public CascadeFixture {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        // Names ending in a backslash are folders, the others files.
        root = KeptFixtureFolder("cascade-entry-text", { "names\\", "names\\Tom & Jerry\\", "names\\&mnemonic\\",
                                                         "names\\plain\\", "names\\" + Accented + "\\",
                                                         "names\\a&&b.exe", "empty\\", "wide\\" });
        // These names have no form in the code page, so they cannot go into the list above and are
        // created through the wide call. For a folder that already exists the call fails and
        // leaves it as it is.
        for (const std::wstring& name : WideNames)
            CreateDirectoryW(WideFromAnsi(root + "\\wide\\").append(name).c_str(), nullptr);
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    void SetUp() override
    {
        CascadeFixture::SetUp();
        // The listing expected below contains a&&b.exe, so files of that extension are let in
        // before the driver starts.
        ListFilesWith("exe");
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }

    static std::string root;
};

std::string CascadeEntryText::root;

TEST_F(CascadeEntryText, EveryEntryCarriesItsShownNameWithAmpersandsDoubled)
{
    ASSERT_TRUE(OwnerDrawnTextKept) << "Wine reports a system that keeps texts of owner-drawn entries";
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    MenuLevel* level = CascadeDriver::Level(1);
    HMENU menu = level->menu;
    std::vector<std::string> names = CascadeDriver::EntryNames(menu);
    // Folders come first, then the file. The last two are the separator, which has no name, and
    // the parent entry, which shows the parent folder's full path.
    ASSERT_EQ(names, (std::vector<std::string>{ "&mnemonic", Accented, "plain", "Tom & Jerry", "a&&b.exe", "", root }));
    for (int p = 0; p < int(names.size()); ++p) {
        SCOPED_TRACE("entry " + std::to_string(p) + " \"" + names[size_t(p)] + "\"");
        EntryReading entry = ReadEntry(menu, p);
        ASSERT_TRUE(entry.read);
        // The stored text is compared with its ampersands doubled, and the next check reads the
        // same entry through MenuItemText, which must give the plain name back.
        EXPECT_EQ(entry.text, Doubled(names[size_t(p)]));
        EXPECT_EQ(MenuItemText(menu, p), names[size_t(p)]) << "the text as the menu shows it";
        EXPECT_TRUE(entry.type & MFT_OWNERDRAW);
        // The identifier is made of the level and the record number. entries[p] gives the record
        // behind position p, which need not be p itself.
        EXPECT_EQ(entry.data, ULONG_PTR(MakeItemCommandId(1, UINT32(level->entries[p]))))
            << "the item data is the entry's ItemCommandId";
    }
}

TEST_F(CascadeEntryText, ANameTheCodePageLacksIsCarriedAsWideText)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\wide"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    std::vector<std::wstring> texts;
    for (int p = 0, count = GetMenuItemCount(menu); p < count; ++p) {
        MenuItem* record = CascadeDriver::RecordAt(menu, p);
        ASSERT_NE(record, nullptr);
        // The separator and the parent entry have no wide name and are left out. An entry that
        // lost its wide name would be missing here too, and the comparison of the two lists would
        // then fail.
        if (record->wideName)
            texts.push_back(WideTextOf(menu, p));
    }
    std::vector<std::wstring> expected;
    for (const std::wstring& name : WideNames)
        expected.push_back(Doubled(name));
    // The order of the entries is not under test, so both lists are sorted before they are
    // compared.
    std::sort(texts.begin(), texts.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected) << "the entries with wide names do not carry them";
}

TEST_F(CascadeEntryText, TheEmptyEntryIsReadAsItIsShown)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\empty"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    EXPECT_EQ(ReadEntry(menu, 0).text, "(Empty)");
    EXPECT_EQ(ReadEntry(menu, 1).text, "") << "the separator has no text";
    EXPECT_EQ(ReadEntry(menu, 2).text, root);
}

TEST_F(CascadeEntryText, WhereTheSystemKeepsNoTextTheEntriesGetNone)
{
    // The flag is cleared before the cascade opens, so that all its entries are made without
    // texts.
    OwnerDrawnTextKept = false;
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    MenuLevel* level = CascadeDriver::Level(1);
    // The same seven entries as in the test with texts: four folders, a file, the separator and
    // the parent entry.
    ASSERT_EQ(GetMenuItemCount(level->menu), 7);
    for (int p = 0; p < 7; ++p) {
        EntryReading entry = ReadEntry(level->menu, p);
        EXPECT_EQ(entry.text, "") << "entry " << p;
        EXPECT_TRUE(entry.type & MFT_OWNERDRAW) << "entry " << p;
        EXPECT_EQ(entry.data, ULONG_PTR(MakeItemCommandId(1, UINT32(level->entries[p])))) << "entry " << p;
    }
}

// Left alone, the menu takes the letter after a single '&' as the entry's
// mnemonic and chooses the entry when that key is pressed.
TEST_F(CascadeEntryText, ANameWithAnAmpersandMakesNoMnemonic)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    MenuLevel* level = CascadeDriver::Level(1);
    ASSERT_EQ(CascadeDriver::PositionOf(level->menu, "&mnemonic"), 0);
    // Position 2 is "plain", away from "&mnemonic" at position 0, so a key taken as a mnemonic
    // would either move the highlight or end the menu.
    ASSERT_TRUE(driver.Highlight(1, 2));
    ASSERT_TRUE(driver.host.PressKey('M'));
    EXPECT_TRUE(driver.host.MenuTracked()) << "the key chose an entry";
    EXPECT_EQ(HighlightedMenuItem(level->menu), 2) << "the key moved the highlight";
    ASSERT_TRUE(driver.CloseMenu());
    // Closing the menu without a choice gives command 0, so any other value means that the key had
    // chosen an entry.
    EXPECT_EQ(driver.host.Result().command, 0u) << "the host was given a command";
}

TEST_F(CascadeEntryText, ThePopupIsDrawnTheSameWithOrWithoutTexts)
{
    ScreenImage shots[2];
    RECT popup[2] = {};
    // The first round draws without texts, the second with them. Both shots are taken with the
    // level examined and the same entry highlighted, which leaves the flag as the one intended
    // difference.
    for (int kept = 0; kept < 2; ++kept) {
        OwnerDrawnTextKept = kept != 0;
        ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
        ASSERT_TRUE(driver.WaitForExamined(1));
        ASSERT_TRUE(driver.Highlight(1, 3));
        MenuLevel* level = CascadeDriver::Level(1);
        ASSERT_TRUE(GetWindowRect(level->menuWindow, &popup[kept]));
        ASSERT_TRUE(CaptureScreen(kept ? "entry-text-kept" : "entry-text-none", shots[kept]));
        ASSERT_TRUE(driver.CloseMenu());
    }
    // The loop below uses the first popup's rectangle for both shots, so the pixels can be
    // compared only if the two popups lie in the same place.
    ASSERT_TRUE(EqualRect(&popup[0], &popup[1])) << "the popup has another place or size";
    int differing = 0;
    for (LONG y = popup[0].top; y < popup[0].bottom; ++y)
        for (LONG x = popup[0].left; x < popup[0].right; ++x)
            differing += shots[0].At(x, y) != shots[1].At(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "pixels of the popup differ";
}

} // namespace
