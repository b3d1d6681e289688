// The cascade in the File menu of a window's menu bar, as Explorer hosts
// context-menu handlers: moving between the bar's titles with the keys, and
// choosing in the other menus with Enter or a click, leaves those menus and
// their commands to the host, and the cascade still closes cleanly.
#include "tests/support/host_test.h"
#include "tests/support/later_subclass.h"
#include "tests/support/model_fixture.h"
#include "tests/host/host_menu_bar.h"
#include "tests/host/menu_reading.h"
#include "menus/menu_session.h"
#include "menus/owner_hooks.h"
#include "base/module_state.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr int ArrangePosition = 0;   // View's submenu entry

using MenuTexts = std::vector<std::vector<std::string>>;

class CascadeMenuBar : public HostTest {
protected:
    static void SetUpTestSuite()
    {
        PrepareHost(WatchdogSeconds);
        root = FreshFixtureFolder("menu-bar");
        clicked = root + "\\clicked";
        BuildTree(root, { "clicked\\", "clicked\\only\\", "clicked\\note.txt" });
    }
    static void TearDownTestSuite() { FinishHost(); }
    void SetUp() override
    {
        ListFilesWith("txt");
        HostTest::SetUp();
    }

    HMENU Title(int title) const { return GetSubMenu(driver.host.MenuBar(), title); }
    HMENU Arrange() const { return GetSubMenu(Title(HostMenuBar::ViewTitle), ArrangePosition); }

    // The texts of File, Edit, View and View's submenu.
    MenuTexts Texts() const
    {
        return { MenuItemTexts(Title(HostMenuBar::FileTitle)), MenuItemTexts(Title(HostMenuBar::EditTitle)),
                 MenuItemTexts(Title(HostMenuBar::ViewTitle)), MenuItemTexts(Arrange()) };
    }

    // File open, with what the bar's menus hold before anything is done.
    // (Helpers answer with an AssertionResult: gtest's fatal-failure check
    // would start a thread of its own and upset the thread count.)
    ::testing::AssertionResult OpenFile()
    {
        ownerProc = GetWindowLongPtrA(driver.host.Window(), GWLP_WNDPROC);
        ::testing::AssertionResult opened = driver.OpenMenuBar(clicked);
        if (!opened)
            return opened;
        before = Texts();
        arrange = Arrange();
        if (driver.host.CurrentPopup() != Title(HostMenuBar::FileTitle))
            return ::testing::AssertionFailure() << "File is not the open popup";
        if (FindMenuItem(Title(HostMenuBar::FileTitle), "Treelace") < 0 || !arrange)
            return ::testing::AssertionFailure() << "the bar is not as built";
        return ::testing::AssertionSuccess();
    }

    // The cascade's level 1, then Right on an entry without a submenu: the
    // bar's loop moves on to Edit, which is the host's. `later` keeps
    // `swallowed` from the cascade.
    ::testing::AssertionResult FromTheCascadeToEdit(LaterSubclass& later, unsigned swallowed, const std::string& what)
    {
        ::testing::AssertionResult step = OpenFile();
        if (step)
            step = driver.OpenTreelace();
        if (step && !later.Install(driver.host.Window(), swallowed))
            step = ::testing::AssertionFailure() << "no later subclass";
        if (!step)
            return step;
        int note = CascadeDriver::PositionOf(CascadeDriver::Level(1)->menu, "note.txt");
        if (note < 0)
            return ::testing::AssertionFailure() << "level 1 lists no note.txt";
        step = driver.Highlight(1, note);
        if (!step)
            return step;
        if (!OwnMenuActive)
            return ::testing::AssertionFailure() << "the cascade is not active on its own entry";
        if (!driver.host.PressKey(VK_RIGHT) || driver.host.CurrentPopup() != Title(HostMenuBar::EditTitle))
            return ::testing::AssertionFailure() << "Right did not reach Edit";
        ExpectOutsideTheCascade(what + ", in Edit");
        return ::testing::AssertionSuccess();
    }

    void ExpectOutsideTheCascade(const std::string& where)
    {
        EXPECT_FALSE(OwnMenuActive.load()) << where;
        EXPECT_EQ(CurrentItemId.load(), 0u) << where;
        EXPECT_EQ(Texts(), before) << where << ": a menu of the bar lost its entries";
        EXPECT_EQ(Arrange(), arrange) << where << ": View's submenu was taken away";
        EXPECT_TRUE(IsMenu(arrange)) << where << ": View's submenu was destroyed";
    }

    // Once the menu has ended and any later subclass has left: nothing of the
    // cascade is left on the host's thread or in its window (the levels and
    // popups are counted by TearDown).
    void ExpectClosedCleanly(const std::string& what)
    {
        // a procedure kept in the chain by a later one leaves at the next message
        SendMessageA(driver.host.Window(), WM_NULL, 0, 0);
        EXPECT_EQ(WndProcHook, nullptr) << what;
        EXPECT_EQ(MouseHook, nullptr) << what;
        EXPECT_EQ(KeyboardHook, nullptr) << what;
        EXPECT_FALSE(OwnerSubclassed) << what;
        EXPECT_EQ(GetWindowLongPtrA(driver.host.Window(), GWLP_WNDPROC), ownerProc) << what;
        for (UINT32 k = 1; k < UINT32(LevelCount); ++k)
            EXPECT_EQ(LevelAt(k), nullptr) << what << ": level " << k << " still in the table";
    }

    // The menu ends with the host's own `command`; then nothing of the cascade is left.
    void ExpectEndedWithHostCommand(UINT command, LaterSubclass& later, const std::string& what)
    {
        ASSERT_TRUE(driver.host.WaitForMenuEnd(CascadeDriver::StepTimeoutMs)) << what;
        EXPECT_EQ(driver.host.Result().command, command) << what << ": the host did not get its command";
        EXPECT_EQ(driver.host.Result().owner, "host") << what;
        later.Remove();
        ExpectClosedCleanly(what);
    }

    static std::string root, clicked;
    MenuTexts before;
    HMENU arrange = nullptr;
    LONG_PTR ownerProc = 0;
};

std::string CascadeMenuBar::root;
std::string CascadeMenuBar::clicked;

// Entries with text, none of them the cascade's (whose data names a level).
::testing::AssertionResult ShowsItsOwnEntries(HMENU popup)
{
    int count = GetMenuItemCount(popup);
    if (count <= 0)
        return ::testing::AssertionFailure() << "the popup is empty";
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_DATA;
        GetMenuItemInfoA(popup, position, TRUE, &info);
        bool separator = (info.fType & MFT_SEPARATOR) != 0;
        if (ItemLevel(UINT32(info.dwItemData)) != 0 || (!separator && MenuItemText(popup, position).empty()))
            return ::testing::AssertionFailure() << "entry " << position << " is not the popup's own";
    }
    return ::testing::AssertionSuccess();
}

// Every case runs with File's close seen and without it, as on Windows 95
// and NT 4, which have no WM_UNINITMENUPOPUP (a later subclass keeps it away).
const struct {
    const char* what;
    unsigned swallowed;
} CloseCases[] = {
    { "File's close seen", LaterSubclass::Nothing },
    { "File's close not seen", LaterSubclass::UninitPopup },
};

TEST_F(CascadeMenuBar, LeftToThePreviousMenuAndRightBackLeaveBothTheirEntries)
{
    for (const auto& c : CloseCases) {
        std::string what = c.what;
        ASSERT_TRUE(OpenFile()) << what;
        ASSERT_TRUE(driver.host.HighlightEntry("Treelace")) << what;
        EXPECT_TRUE(OwnMenuActive.load()) << what;
        LaterSubclass later;
        ASSERT_TRUE(later.Install(driver.host.Window(), c.swallowed)) << what;
        ASSERT_TRUE(driver.host.PressKey(VK_LEFT)) << what;
        HMENU previous = driver.host.CurrentPopup();
        ASSERT_NE(previous, nullptr) << what;
        ASSERT_NE(previous, Title(HostMenuBar::FileTitle)) << what << ": Left stayed in File";
        EXPECT_TRUE(ShowsItsOwnEntries(previous)) << what << ": the menu left of File";
        ExpectOutsideTheCascade(what + ", left of File");

        ASSERT_TRUE(driver.host.PressKey(VK_RIGHT)) << what;
        ASSERT_EQ(driver.host.CurrentPopup(), Title(HostMenuBar::FileTitle)) << what;
        EXPECT_EQ(Texts(), before) << what << ": File came back with other entries";
        // File is filled anew as it opens again, and the cascade works in it
        ASSERT_TRUE(driver.OpenTreelace()) << what;
        EXPECT_EQ(CascadeDriver::EntryNames(CascadeDriver::Level(1)->menu),
                  (std::vector<std::string>{ "only", "note.txt", "", root }))
            << what;
        later.Remove();
        ASSERT_TRUE(driver.CloseMenu()) << what;
        ExpectClosedCleanly(what);
        EXPECT_TRUE(LevelsAndPopupsFreed()) << what;
    }
}

TEST_F(CascadeMenuBar, RightFromTheCascadeLeavesTheNextMenusAndTheirSubmenusToTheHost)
{
    for (const auto& c : CloseCases) {
        std::string what = c.what;
        LaterSubclass later;
        ASSERT_TRUE(FromTheCascadeToEdit(later, c.swallowed, what)) << what;
        ASSERT_TRUE(driver.host.PressKey(VK_RIGHT)) << what;
        ASSERT_EQ(driver.host.CurrentPopup(), Title(HostMenuBar::ViewTitle)) << what;
        ExpectOutsideTheCascade(what + ", in View");
        ASSERT_TRUE(driver.host.HighlightEntry("Arrange Icons")) << what;
        ASSERT_TRUE(driver.host.PressKey(VK_RIGHT)) << what;
        ASSERT_EQ(driver.host.CurrentPopup(), Arrange()) << what << ": View's submenu did not open";
        ExpectOutsideTheCascade(what + ", in View's submenu");
        ASSERT_TRUE(driver.host.HighlightEntry("by Type")) << what;
        ASSERT_TRUE(driver.host.PressKey(VK_RETURN)) << what;
        ExpectEndedWithHostCommand(HostMenuBar::ByType, later, what);
    }
}

TEST_F(CascadeMenuBar, AClickInTheNextMenuReachesTheHost)
{
    for (const auto& c : CloseCases) {
        std::string what = c.what;
        LaterSubclass later;
        ASSERT_TRUE(FromTheCascadeToEdit(later, c.swallowed, what)) << what;
        HMENU edit = Title(HostMenuBar::EditTitle);
        RECT rect;
        ASSERT_TRUE(MenuItemScreenRect(edit, FindMenuItem(edit, "Paste"), &rect)) << what;
        ASSERT_TRUE(driver.host.Click({ (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 })) << what;
        ExpectEndedWithHostCommand(HostMenuBar::Paste, later, what);
    }
}

} // namespace
