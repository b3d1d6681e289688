// Walking a folder tree through the cascade in the host: sorted entries, the
// parent entry, submenus found by the second pass, and nothing left behind
// once the menu closes.
#include "tests/support/cascade_driver.h"
#include "tests/support/wine_support.h"
#include "tests/host/menu_reading.h"
#include "menus/menu_session.h"
#include "menus/worker_requests.h"
#include "base/module_state.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

namespace {

constexpr int WatchdogSeconds = 300;
// Caps the wait for the menu's end, the quiescence wait and the sent requests, so a hang fails its
// own test long before the 300-second watchdog.
constexpr DWORD SettleTimeoutMs = 10000;

// The folder tree is built once for the suite and the tests only read it, while the host is
// started and stopped around each test.
class CascadeWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        root = FreshFixtureFolder("cascade-walk");
        // Upper and lower case are mixed to test the sort order, and files lie beside the folders
        // to show that the default settings list folders only.
        BuildTree(root, { "beta\\", "Alpha\\", "gamma\\", "gamma\\inner\\", "gamma\\inner\\leaf\\",
                          "gamma\\inner\\leaf.txt", "zeta.exe", "alpha.txt", "Omega\\" });
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    void SetUp() override
    {
        // A default-constructed record replaces whatever settings an earlier test left behind.
        SettingsRecord settings;
        ReplaceSettings(settings);
        // Taken before the host starts, so its thread is not in this count; the test that waits
        // for quiescence sets the thread number again later.
        baseline = Measure();
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }
    // Runs after a failed ASSERT too, and ends the host for tests that return with their menu
    // still open.
    void TearDown() override { driver.Stop(); }

    static std::string root;
    ComScope com;
    // Declared after `com`, so it is constructed later and destroyed earlier: COM stays
    // initialised for the driver's whole life.
    CascadeDriver driver;
    Quiescence baseline{};
};

std::string CascadeWalk::root;

TEST_F(CascadeWalk, FoldersSortedByNameThenSeparatorAndParent)
{
    ASSERT_TRUE(driver.OpenHostMenu(root));
    // Must come before the Treelace entry opens, since a worker counted here would hide one left
    // over at the end.
    baseline.threads = ThreadCountOfProcess();   // the host's thread and its menu, no worker yet
    ASSERT_TRUE(driver.OpenTreelace());
    MenuLevel* level = CascadeDriver::Level(1);
    std::vector<std::string> names = CascadeDriver::EntryNames(level->menu);
    // Case is ignored: by byte value "Omega" would come before "beta". The empty name is the
    // separator, and the last entry is the folder that holds the root.
    std::vector<std::string> expected = { "Alpha", "beta", "gamma", "Omega", "", "C:\\treelace-tests" };
    EXPECT_EQ(names, expected);
    // Submenus are attached by the second pass, so asking for gamma's submenu before it is done
    // could find none.
    ASSERT_TRUE(driver.WaitForExamined(1));
    int gamma = CascadeDriver::PositionOf(level->menu, "gamma");
    EXPECT_NE(GetSubMenu(level->menu, gamma), nullptr) << "gamma holds a folder: it gets a submenu";
    ASSERT_TRUE(driver.OpenEntry(1, gamma));
    // Level 2 has neither separator nor parent entry, unlike level 1.
    EXPECT_EQ(CascadeDriver::EntryNames(CascadeDriver::Level(2)->menu), (std::vector<std::string>{ "inner" }));
    ASSERT_TRUE(driver.CloseMenu());
    EXPECT_TRUE(WaitForQuiescence(baseline, SettleTimeoutMs))
        << "threads " << Measure().threads << " (were " << baseline.threads << "), levels " << Measure().levels
        << " (were " << baseline.levels << "), popups " << Measure().popups << " (were " << baseline.popups << ")";
}

TEST_F(CascadeWalk, TheStatusBarShowsTheHighlightedEntrysFullName)
{
    ASSERT_TRUE(driver.OpenHostMenu(root));
    ASSERT_TRUE(driver.host.HighlightEntry("Treelace"));
    EXPECT_EQ(driver.host.StatusText(), "Treelace options...");
    ASSERT_TRUE(driver.OpenTreelace());
    HMENU menu = CascadeDriver::Level(1)->menu;
    const std::vector<std::string> expected = {
        root + "\\Alpha", root + "\\beta", root + "\\gamma", root + "\\Omega",
        "",                      // the separator names nothing
        "C:\\treelace-tests",  // the parent entry
    };
    ASSERT_EQ(GetMenuItemCount(menu), int(expected.size()));
    // Position 4 is the separator: highlighting it must clear the text left by "Omega" at position
    // 3.
    for (int p = 0; p < int(expected.size()); ++p) {
        ASSERT_TRUE(driver.Highlight(1, p));
        EXPECT_EQ(driver.host.StatusText(), expected[size_t(p)]) << "position " << p;
    }
    ASSERT_TRUE(driver.WaitForExamined(1));
    // Position 2 is gamma in the sorted list, and position 0 of its popup is inner, its only
    // entry.
    ASSERT_TRUE(driver.OpenEntry(1, 2));
    ASSERT_TRUE(driver.Highlight(2, 0));
    EXPECT_EQ(driver.host.StatusText(), root + "\\gamma\\inner");
}

TEST_F(CascadeWalk, AMenuEndedBeforeAnyHighlightTakesItsHooksAlong)
{
    ASSERT_TRUE(driver.OpenHostMenu(root));
    EXPECT_NE(WndProcHook, nullptr);
    // The handles are copied while the menu is up, because the globals are null once it has ended.
    HHOOK hooks[] = { WndProcHook, MouseHook, KeyboardHook };
    ASSERT_TRUE(driver.host.PressKey(VK_ESCAPE));
    ASSERT_TRUE(driver.host.WaitForMenuEnd(SettleTimeoutMs));
    EXPECT_EQ(WndProcHook, nullptr);
    EXPECT_EQ(MouseHook, nullptr);
    EXPECT_EQ(KeyboardHook, nullptr);
    // Null globals alone don't prove removal. Unhooking a handle that is already gone fails, so a
    // success here means the hook was still installed.
    for (HHOOK hook : hooks)
        EXPECT_FALSE(UnhookWindowsHookEx(hook)) << "a hook stayed on the host's thread";
    EXPECT_FALSE(OwnerSubclassed);
}

TEST_F(CascadeWalk, AClosedMenuGivesTheOwnerItsProcedureBack)
{
    ASSERT_TRUE(driver.OpenHostMenu(root));
    // Read before the Treelace entry opens, as the owner is subclassed after that; the same call
    // after closing must give this value again.
    WNDPROC before = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(driver.host.Window(), GWLP_WNDPROC));
    ASSERT_TRUE(driver.OpenTreelace());
    EXPECT_TRUE(OwnerSubclassed);
    EXPECT_EQ(MenuOwnerWindow.load(), driver.host.Window());
    EXPECT_NE(MenuDC, nullptr);
    ASSERT_TRUE(driver.CloseMenu());
    EXPECT_FALSE(OwnerSubclassed);
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(driver.host.Window(), GWLP_WNDPROC)), before);
    EXPECT_EQ(MenuDC, nullptr);
    EXPECT_FALSE(OwnMenuActive);
    EXPECT_EQ(CurrentItemId, 0u);
    for (UINT32 k = 1; k < UINT32(LevelCount); ++k)
        EXPECT_EQ(LevelTable[k], nullptr) << "level " << k << " still in the table";
}

TEST_F(CascadeWalk, BackOnTheTreelaceEntryItsPopupIsFilledAgain)
{
    ASSERT_TRUE(driver.OpenHostMenu(root));
    ASSERT_TRUE(driver.OpenTreelace());
    MenuLevel* first = CascadeDriver::Level(1);
    ASSERT_TRUE(driver.WaitForExamined(1));
    // Counted once level 1 is examined; both later checks compare with this number.
    int levels = LiveLevels;
    // a popup whose level is on screen is not filled again (asked as if the
    // highlight were on the Treelace entry, the parent of level 1)
    UINT32 highlighted = CurrentItemId;
    CurrentItemId = 0;
    // SendMessageA returns only after the owner's procedure has answered, so the highlighted id is
    // put back after the handler has used the 0.
    LRESULT answer = SendMessageA(MenuOwnerWindow, WM_INITMENUPOPUP, WPARAM(first->menu), 0);
    CurrentItemId = highlighted;
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(LiveLevels, levels) << "a level was made for a popup on screen";
    EXPECT_EQ(CascadeDriver::Level(1), first);

    // out to another entry of the host's menu: the levels stay
    ASSERT_TRUE(driver.host.PressKey(VK_LEFT));
    ASSERT_TRUE(driver.host.HighlightEntry("Cut"));
    EXPECT_FALSE(OwnMenuActive);
    EXPECT_EQ(CurrentItemId, 0u);
    EXPECT_EQ(CascadeDriver::Level(1), first) << "leaving the Treelace entry took its level away";
    // and back: a new level 1 fills the same popup, the first one goes
    ASSERT_TRUE(driver.OpenTreelace());
    MenuLevel* second = CascadeDriver::Level(1);
    // From here on `first` serves only as an address to compare, since its level may already be
    // freed.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->menu, TreelacePopup);
    EXPECT_EQ(CascadeDriver::EntryNames(second->menu).front(), "Alpha");
    ASSERT_TRUE(driver.WaitForExamined(1));
    // The new level raises the count by one and freeing the first lowers it again, so equality
    // means the old one is gone. That may happen after the popup is shown, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return LiveLevels == levels; }, SettleTimeoutMs))
        << LiveLevels << " levels alive, " << levels << " before: the first level 1 was not freed";
    EXPECT_TRUE(WaitFor([] { return BusyCursorCount == 0; }, SettleTimeoutMs)) << "busy count " << BusyCursorCount;
}

TEST_F(CascadeWalk, WorkerRequestsFromElsewhereAreIgnored)
{
    ASSERT_TRUE(driver.OpenCascade(root));
    ASSERT_TRUE(driver.WaitForExamined(1));
    MenuLevel* level = CascadeDriver::Level(1);
    // what a worker would send, but from a thread that is no level's worker
    struct { MenuLevel* level; int position; int answer; bool answered; } forged = { level, 0, 0, false };
    const UINT request = WorkerRequestMessage();
    for (WPARAM kind : { WPARAM(DetachEmptyKind), WPARAM(EntryUnderCursorKind) }) {
        // Preset to 99 so that a 0 can only have come from the reply.
        DWORD_PTR answer = 99;
        // The timeout turns a host that hangs on the request into a failed assertion instead of a
        // blocked test.
        ASSERT_TRUE(SendMessageTimeoutA(MenuOwnerWindow, request, kind, reinterpret_cast<LPARAM>(&forged), SMTO_NORMAL,
                                        SettleTimeoutMs, &answer));
        EXPECT_EQ(answer, 0u) << "request kind " << kind << " was answered";
    }
    EXPECT_FALSE(forged.answered);
    EXPECT_FALSE(level->detachWanted) << "a forged request changed the level";
    DWORD_PTR answer = 99;
    // Address 0x10 lies in the low region that Windows keeps unmapped, so reading the request
    // through it would fault; the sender has to be rejected before the pointer is used.
    ASSERT_TRUE(SendMessageTimeoutA(MenuOwnerWindow, request, EntryUnderCursorKind, LPARAM(0x10), SMTO_NORMAL, SettleTimeoutMs,
                                    &answer)) << "a request with a bad pointer ended the host";
    EXPECT_EQ(answer, 0u);
}

} // namespace
