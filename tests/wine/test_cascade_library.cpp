// The cascade of the real Treelace.dll, created by the host through COM from
// its own registration and walked with real input, seen only from outside:
// the entries' item data, the host's status bar, the threads of the process.
#include "menus/ready_worker.h"
#include "tests/host/context_menu_host.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr DWORD StepTimeoutMs = 15000;
constexpr POINT MenuPoint = { 150, 120 };
constexpr int EntryBitmapWidth = 13;
constexpr int EntryBitmapHeight = 11;
// The thread kept ready ends after its idle bound: well within this.
constexpr DWORD ReadyEndTimeoutMs = 4 * ReadyWorkerIdleMs;

// The suite shares only the registration and the folder tree; each test gets its own COM scope and
// host. com is declared before host and so destroyed after it, which keeps COM initialised for as
// long as the host object lives.
class CascadeLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        ASSERT_TRUE(LibraryRegistration("DllRegisterServer"));
        root = FreshFixtureFolder("cascade-library");
        // Parents precede their children, because CreateDirectoryA makes only the last component
        // of a path. With b in a and c in b, two levels in a row have a folder that can get a
        // submenu.
        BuildTree({ "a\\", "a\\b\\", "a\\b\\c\\", "d\\" });
    }

    static void BuildTree(std::initializer_list<const char*> entries)
    {
        for (const char* entry : entries)
            CreateDirectoryA((root + "\\" + entry).c_str(), nullptr);
    }

    void SetUp() override
    {
        // Done before the host shows anything: a pointer resting over the menu could highlight an
        // entry by itself and upset the steps made with keys.
        ParkPointer();
        ASSERT_TRUE(host.Start());
    }
    void TearDown() override { host.Stop(); }

    // The host's menu of the fixture's root, tracked and idle.
    ::testing::AssertionResult OpenHostMenu()
    {
        HostMenuRequest request;
        request.target.path = root;
        request.screenPoint = MenuPoint;
        if (!host.OpenMenu(request))
            return ::testing::AssertionFailure() << "the host did not open its menu";
        if (!host.WaitForMenuIdle(StepTimeoutMs))
            return ::testing::AssertionFailure() << "the host's menu did not go idle";
        return ::testing::AssertionSuccess();
    }

    // Waits for the popup that opens from the highlighted entry and returns it.
    HMENU OpenedPopup(HMENU parent)
    {
        HMENU popup = nullptr;
        // A popup without entries counts as not yet open, so callers don't count a menu that is
        // still being filled. When the time runs out with the parent still on top, the result is
        // null, and callers test for that alone.
        WaitFor([&] {
            popup = host.CurrentPopup();
            return popup && popup != parent && GetMenuItemCount(popup) > 0;
        }, StepTimeoutMs);
        return popup != parent ? popup : nullptr;
    }

    static std::string root;
    ComScope com;
    ContextMenuHost host;
};

std::string CascadeLibrary::root;

TEST_F(CascadeLibrary, TwoLevelsDeepAndEveryWorkerGoneAfterwards)
{
    ASSERT_TRUE(OpenHostMenu());
    ASSERT_NE(GetModuleHandleA(BuildPath("TREELACE_DLL").c_str()), nullptr) << "the host did not load the library";
    // Counted with the menu open and the library loaded, so threads started up to here belong to
    // the baseline and only those of the cascade can exceed it.
    int threadsBefore = ThreadCountOfProcess();

    HMENU hostMenu = host.Menu();
    int entry = FindMenuItem(hostMenu, "Treelace");
    // At least 1 rather than 0, because the loop below also looks at the entry before this one.
    ASSERT_GE(entry, 1);
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_CHECKMARKS | MIIM_TYPE;
    ASSERT_TRUE(GetMenuItemInfoA(hostMenu, entry, TRUE, &info));
    BITMAP bitmap = {};
    ASSERT_TRUE(GetObjectA(info.hbmpUnchecked, sizeof bitmap, &bitmap)) << "the entry has no bitmap";
    EXPECT_EQ(bitmap.bmWidth, EntryBitmapWidth);
    EXPECT_EQ(bitmap.bmHeight, EntryBitmapHeight);
    // If a neighbour doesn't exist, GetMenuItemInfoA fails and leaves fType zero, so the separator
    // check fails too.
    for (int separator : { entry - 1, entry + 1 }) {
        MENUITEMINFOA around = {};
        around.cbSize = sizeof around;
        around.fMask = MIIM_TYPE;
        GetMenuItemInfoA(hostMenu, separator, TRUE, &around);
        EXPECT_TRUE(around.fType & MFT_SEPARATOR) << "no separator at " << separator;
    }

    ASSERT_TRUE(host.HighlightEntry("Treelace"));
    ASSERT_TRUE(host.PressKey(VK_RIGHT, StepTimeoutMs));
    HMENU levelOne = OpenedPopup(hostMenu);
    ASSERT_NE(levelOne, nullptr) << "the Treelace popup did not open";
    ASSERT_EQ(GetMenuItemCount(levelOne), 4) << "a, d, the separator and the parent entry";
    // The level stands above the low 16 bits of the item data: 0x00010002 shifted right by 16
    // gives 1. Comparing the whole shifted value also rejects stray higher bits.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(MenuItemInfo(levelOne, p, MIIM_DATA).dwItemData >> 16, 1u) << "entry " << p << " is not of level 1";
    EXPECT_EQ(host.StatusText(), root + "\\a");
    // The submenu can arrive after the popup is shown. Without this wait the next Right could find
    // an entry that doesn't open yet.
    ASSERT_TRUE(WaitFor([&] { return GetSubMenu(levelOne, 0) != nullptr; }, StepTimeoutMs)) << "a got no submenu";
    EXPECT_GT(ThreadCountOfProcess(), threadsBefore) << "no worker runs for the shown level";

    ASSERT_TRUE(host.PressKey(VK_RIGHT, StepTimeoutMs));
    HMENU levelTwo = OpenedPopup(levelOne);
    ASSERT_NE(levelTwo, nullptr) << "a's popup did not open";
    EXPECT_EQ(GetMenuItemCount(levelTwo), 1) << "b alone";
    EXPECT_EQ(MenuItemInfo(levelTwo, 0, MIIM_DATA).dwItemData >> 16, 2u);
    EXPECT_EQ(host.StatusText(), root + "\\a\\b");
    ASSERT_TRUE(WaitFor([&] { return GetSubMenu(levelTwo, 0) != nullptr; }, StepTimeoutMs)) << "b got no submenu";
    SaveScreenshot("library-cascade");

    // Escape closes one popup at a time. The host's menu and two levels need three presses, so the
    // fourth is a spare, and the loop stops once no menu is tracked.
    for (int i = 0; i < 4 && host.MenuTracked(); ++i)
        host.PressKey(VK_ESCAPE);
    ASSERT_TRUE(host.WaitForMenuEnd(StepTimeoutMs));
    // At most the old count, not exactly it, since a thread of the baseline may have ended
    // meanwhile.
    EXPECT_TRUE(WaitFor([&] { return ThreadCountOfProcess() <= threadsBefore; }, StepTimeoutMs))
        << ThreadCountOfProcess() << " threads, " << threadsBefore << " before the cascade opened";
    EXPECT_FALSE(IsMenu(levelOne)) << "the Treelace popup outlived the menu";
    EXPECT_FALSE(IsMenu(levelTwo)) << "a's popup outlived the menu";
}

TEST_F(CascadeLibrary, TheThreadKeptReadyEndsByItselfWhileTheMenuStaysOpen)
{
    ASSERT_TRUE(OpenHostMenu());
    int threadsBefore = ThreadCountOfProcess();

    ASSERT_TRUE(host.HighlightEntry("Treelace"));
    ASSERT_TRUE(host.WaitForMenuIdle(StepTimeoutMs));
    // The extra thread has to be seen first; otherwise the next wait would succeed at once even if
    // no thread had ever started.
    EXPECT_TRUE(WaitFor([&] { return ThreadCountOfProcess() > threadsBefore; }, StepTimeoutMs))
        << "no thread was kept ready once the Treelace entry was highlighted";
    EXPECT_TRUE(WaitFor([&] { return ThreadCountOfProcess() <= threadsBefore; }, ReadyEndTimeoutMs))
        << ThreadCountOfProcess() << " threads while the menu stays open, " << threadsBefore << " before";
    // Proves that the thread ended through its idle bound and not because the menu closed.
    ASSERT_TRUE(host.MenuTracked()) << "the menu ended meanwhile";

    for (int i = 0; i < 2 && host.MenuTracked(); ++i)
        host.PressKey(VK_ESCAPE);
    EXPECT_TRUE(host.WaitForMenuEnd(StepTimeoutMs));
}

} // namespace
