// Removable and network drives in the cascade: their entries get submenus
// without being read, and a removable drive is read only after the delay that
// MenuShowDelay leaves.
#include "base/module_state.h"
#include "shell/folder_tests.h"
#include "shell/shell_idlist.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/temporary_drive.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using shell_test::SettingsChange;

constexpr int WatchdogSeconds = 300;
constexpr DWORD SettleTimeoutMs = 15000;
constexpr char RemovableLetter = 'r';
constexpr char NetworkLetter = 'n';

// The folders behind the two drives are made once for the suite, while the drive letters are
// defined and removed around each test. A test that puts something into a folder therefore has to
// take it out again.
class CascadeDrives : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        removableFolder = FreshFixtureFolder("drive-removable");
        networkFolder = FreshFixtureFolder("drive-network");
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    void SetUp() override
    {
        // Default settings are put in place before the driver starts, so a value changed by an
        // earlier test does not carry over.
        ReplaceSettings(SettingsRecord());
        ASSERT_TRUE(removable.Define(RemovableLetter, DRIVE_REMOVABLE, removableFolder)) << "no removable drive";
        ASSERT_TRUE(network.Define(NetworkLetter, DRIVE_REMOTE, networkFolder)) << "no network drive";
        ASSERT_TRUE(driver.Start());
    }
    // The driver stops first and the drives go last: the wait between them lets the levels and
    // popups die while the letters they refer to still exist.
    void TearDown() override
    {
        driver.Stop();
        EXPECT_TRUE(WaitFor([] { return LiveLevels == 0 && LivePopups == 0; }, SettleTimeoutMs))
            << LiveLevels << " levels and " << LivePopups << " popups left";
        removable.Remove();
        network.Remove();
    }

    // Desktop, then My Computer: the drives are level 2.
    ::testing::AssertionResult OpenDrives()
    {
        ::testing::AssertionResult opened = driver.OpenHostMenu("", CSIDL_STARTMENU);
        if (opened)
            opened = driver.OpenTreelace();
        if (!opened)
            return opened;
        LPITEMIDLIST drives = nullptr;
        // My Computer is looked up by its identifier list, not by its name, since the shown name
        // depends on the system's language.
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives);
        HMENU desktop = CascadeDriver::Level(1)->menu;
        int computer = -1;
        for (int p = 0; p < GetMenuItemCount(desktop) && computer < 0; ++p) {
            MenuItem* record = CascadeDriver::RecordAt(desktop, p);
            if (record && record->target && SameIdList(record->target, drives))
                computer = p;
        }
        // The list is freed ahead of the checks below, so the failure returns do not leak it.
        FreeShellBlock(drives);
        if (computer < 0)
            return ::testing::AssertionFailure() << "no My Computer on the desktop level";
        if (!driver.WaitForExamined(1))
            return ::testing::AssertionFailure() << "the desktop level was not examined";
        return driver.OpenEntry(1, computer);
    }

    // Gives the position of the drive on level 2, or -1 if it is not listed. Level 2 must be open.
    // Entries without a file system path fail the conversion and are passed over.
    int DrivePosition(const TemporaryDrive& drive)
    {
        HMENU menu = CascadeDriver::Level(2)->menu;
        for (int p = 0; p < GetMenuItemCount(menu); ++p) {
            MenuItem* record = CascadeDriver::RecordAt(menu, p);
            char path[MAX_PATH] = {};
            if (record && record->target && SHGetPathFromIDListA(record->target, path) && drive.Root() == path)
                return p;
        }
        return -1;
    }

    static std::string removableFolder, networkFolder;
    ComScope com;
    CascadeDriver driver;
    TemporaryDrive removable, network;
};

std::string CascadeDrives::removableFolder;
std::string CascadeDrives::networkFolder;

TEST_F(CascadeDrives, RemovableAndNetworkDrivesGetSubmenusUnread)
{
    // both drives hold nothing: read, they would get no submenu
    ASSERT_TRUE(OpenDrives());
    ASSERT_TRUE(driver.WaitForExamined(2));
    HMENU menu = CascadeDriver::Level(2)->menu;
    for (const TemporaryDrive* drive : { &removable, &network }) {
        int position = DrivePosition(*drive);
        ASSERT_GE(position, 0) << drive->Root() << " is not listed";
        MenuItem* record = CascadeDriver::RecordAt(menu, position);
        // HasSubmenu without ShowParentEntry: the submenu is owed to the drive rule and not to a
        // parent entry, which would give even an empty folder a submenu.
        EXPECT_EQ(record->flags & (HasSubmenu | ShowParentEntry), HasSubmenu) << drive->Root();
        EXPECT_NE(GetSubMenu(menu, position), nullptr) << drive->Root() << " has no submenu";
    }
}

TEST_F(CascadeDrives, AnEmptyRemovableDriveLosesItsPopupOnceLeft)
{
    ASSERT_TRUE(OpenDrives());
    ASSERT_TRUE(driver.WaitForExamined(2));
    MenuLevel* drives = CascadeDriver::Level(2);
    int position = DrivePosition(removable);
    ASSERT_GE(position, 0);
    // The handle is noted while the popup still hangs on its entry. Once it is detached GetSubMenu
    // gives null, and this copy is what shows that the popup was taken off and not destroyed.
    HMENU popup = GetSubMenu(drives->menu, position);
    ASSERT_TRUE(driver.OpenEntry(2, position));
    MenuLevel* empty = CascadeDriver::Level(3);
    // Reading the empty drive merely asks for the detachment. The popup is on screen at this
    // point, so it stays on its entry until the highlight moves elsewhere.
    ASSERT_TRUE(WaitFor([&] { return empty->detachWanted; }, SettleTimeoutMs));
    EXPECT_EQ(empty->itemCount, 0);
    EXPECT_EQ(GetSubMenu(drives->menu, position), popup) << "the popup left its entry while shown";
    // Any other entry will do: the second if the drive is first, otherwise the first.
    ASSERT_TRUE(driver.Highlight(2, position == 0 ? 1 : 0));
    ASSERT_TRUE(WaitFor([&] { return empty->ownsMenu.load(); }, SettleTimeoutMs));
    EXPECT_EQ(GetSubMenu(drives->menu, position), nullptr);
    EXPECT_TRUE(IsMenu(popup));
}

TEST_F(CascadeDrives, ARemovableDriveIsReadAfterTheDelayMenuShowDelayLeaves)
{
    BuildTree(removableFolder, { "on-the-disk\\" });
    // The two delays fit a total of 1000 ms: 400 leaves 600, 1000 leaves nothing. The lower bound
    // of 550 allows 50 ms for coarse ticks, and since 450 lies below it, one result cannot pass
    // for the other.
    struct Case { int delay; DWORD atLeast; DWORD below; } cases[] = {
        { 400, 550, 60000 },   // 60 waits of 10 ms
        { 1000, 0, 450 },      // none
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("MenuShowDelay " + std::to_string(c.delay));
        SettingsChange delay([&](SettingsRecord& s) { s.MenuShowDelay = c.delay; });
        ASSERT_TRUE(OpenDrives());
        ASSERT_TRUE(driver.WaitForExamined(2));
        int position = DrivePosition(removable);
        // The drive is highlighted before the clock starts, so the measured time runs from the key
        // press to the opened level.
        ASSERT_TRUE(driver.Highlight(2, position));
        DWORD started = GetTickCount();
        ASSERT_TRUE(driver.host.PressKey(VK_RIGHT, SettleTimeoutMs));
        ASSERT_TRUE(driver.WaitForLevel(3));
        // Unsigned subtraction gives the right span even if the tick count wraps to 0 in between.
        DWORD took = GetTickCount() - started;
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.below);
        EXPECT_EQ(CascadeDriver::EntryNames(CascadeDriver::Level(3)->menu), (std::vector<std::string>{ "on-the-disk" }));
        ASSERT_TRUE(driver.CloseMenu());
    }
    // The folder is shared by the suite, and the other tests need the removable drive empty.
    RemoveTree(removableFolder + "\\on-the-disk");
}

} // namespace
