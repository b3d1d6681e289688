// What the cascade holds and gives back: identifier lists over repeated and
// cut-short populations, records that start empty, every popup destroyed
// once by its one owner, the empty level's popup, and a refilled popup that
// its earlier level never touches again.
#include "menus/menu_session.h"
#include "base/module_state.h"
#include "shell/shell_idlist.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/malloc_spy.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

using shell_test::SettingsChange;

constexpr int WatchdogSeconds = 600;
constexpr DWORD SettleTimeoutMs = 15000;
constexpr int RejectedFiles = 300;
constexpr int SlowFolderFiles = 1500;
constexpr int Cycles = 5;
constexpr int RaceEntries = 240;

std::vector<std::string> FilesIn(const std::string& folder, int count, const char* extension)
{
    std::vector<std::string> entries = { folder + "\\" };
    char name[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "\\file%04d.%s", i, extension);
        entries.push_back(folder + name);
    }
    return entries;
}

// Every popup the cascade holds now, through the published levels' records.
std::set<HMENU> PopupsOfTheCascade()
{
    std::set<HMENU> popups;
    if (TreelacePopup)
        popups.insert(TreelacePopup);
    for (UINT32 k = 1; k < UINT32(LevelCount); ++k)
        if (MenuLevel* level = LevelTable[k])
            for (int i = 0; i < level->itemCount; ++i)
                if (HMENU submenu = level->items[i].submenu)
                    popups.insert(submenu);
    return popups;
}

class CascadeLeaks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        root = FreshFixtureFolder("cascade-leaks");
        BuildTree(root, FilesIn("rejected", RejectedFiles, "txt"));
        BuildTree(root, FilesIn("bulk", SlowFolderFiles, "txt"));
        BuildTree(root, { "rejected\\keep\\", "deep\\", "deep\\one\\", "deep\\one\\two\\", "deep\\one\\two\\three\\",
                          "deep\\side\\", "deep\\side\\leaf\\", "vanish\\", "vanish\\only\\", "plain\\", "stay\\",
                          "stay\\inner\\" });
        allocations = new AllocationCounter;   // one spy for the program: it cannot be revoked while blocks live
        // x: enough entries with submenus that its first level is still in its
        // second pass while the same popup is filled again; four entries before
        // its middle hold only files the test's filter must name to leave out,
        // which keep the pass there for a while however fast the others are
        // examined
        BuildTree(root, { "race\\", "race\\x\\", "race\\y\\", "race\\y\\sub\\" });
        char name[64];
        for (int i = 0; i < RaceEntries; ++i) {
            std::snprintf(name, sizeof name, "race\\x\\q%03d", i);
            BuildTree(root, { std::string(name) + "\\", std::string(name) + (i % 3 ? "\\sub\\" : "\\note.txt") });
        }
        for (int slow : { 90, 93, 96, 99 }) {
            std::snprintf(name, sizeof name, "race\\x\\q%03d", slow);
            BuildTree(root, FilesIn(name, SlowFolderFiles, "txt"));
        }
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    static AllocationCounter* allocations;

    void SetUp() override
    {
        ReplaceSettings(SettingsRecord());
        StalePopupDestroys = 0;
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }
    void TearDown() override
    {
        driver.Stop();
        EXPECT_TRUE(Settled()) << LiveLevels << " levels and " << LivePopups << " popups left";
        EXPECT_EQ(StalePopupDestroys, 0) << "a popup was destroyed by someone else first";
    }

    static bool Settled()
    {
        return WaitFor([] { return LiveLevels == 0 && LivePopups == 0; }, SettleTimeoutMs);
    }

    static std::string root;
    ComScope com;
    CascadeDriver driver;
};

std::string CascadeLeaks::root;
AllocationCounter* CascadeLeaks::allocations;

TEST_F(CascadeLeaks, RepeatedPopulationsKeepNoLists)
{
    ASSERT_TRUE(allocations->Registered());
    std::vector<LONG> live;
    for (int cycle = 0; cycle < Cycles; ++cycle) {
        ASSERT_TRUE(driver.OpenCascade(root + "\\rejected"));
        ASSERT_EQ(CascadeDriver::EntryNames(CascadeDriver::Level(1)->menu),
                  (std::vector<std::string>{ "keep", "", root })) << "the text files are filtered out";
        ASSERT_TRUE(driver.WaitForExamined(1));
        ASSERT_TRUE(driver.CloseMenu());
        ASSERT_TRUE(Settled());
        live.push_back(allocations->Live());
    }
    // the first menu may leave the shell's own caches behind; later ones must not grow
    for (int cycle = 2; cycle < Cycles; ++cycle)
        EXPECT_LT(live[size_t(cycle)] - live[1], RejectedFiles / 10)
            << "blocks alive after cycle " << cycle << ": " << live[size_t(cycle)] << ", after cycle 1: " << live[1];
}

TEST_F(CascadeLeaks, ACutShortPopulationFreesItsRecords)
{
    SettingsChange everyFile([](SettingsRecord& s) {
        s.UseExtensions = 1;
        lstrcpyA(s.ExtensionList, "*");
        s.IncludeParent = 0;
    });
    ASSERT_TRUE(allocations->Registered());
    std::vector<LONG> live;
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_TRUE(driver.OpenCascade(root));
        MenuLevel* levelOne = CascadeDriver::Level(1);
        int bulk = CascadeDriver::PositionOf(levelOne->menu, "bulk");
        int plain = CascadeDriver::PositionOf(levelOne->menu, "plain");   // an entry without a popup
        ASSERT_TRUE(driver.WaitForExamined(1));
        ASSERT_TRUE(driver.Highlight(1, bulk));
        int levelsBefore = LiveLevels;
        ASSERT_TRUE(SendKeyPress(VK_RIGHT));
        ASSERT_TRUE(WaitFor([&] { return LiveLevels > levelsBefore; }, SettleTimeoutMs));
        Sleep(300);   // some children are described by now
        RECT rect;
        MenuItemScreenRect(levelOne->menu, plain, &rect);
        POINT onPlain = { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 };
        ASSERT_TRUE(CascadeDriver::HoldPointerUntil(onPlain, [&] { return LiveLevels == levelsBefore; }))
            << "the level was not freed";
        EXPECT_EQ(CascadeDriver::Level(2), nullptr) << "the population was not cut short";
        ASSERT_TRUE(driver.CloseMenu());
        ASSERT_TRUE(Settled());
        live.push_back(allocations->Live());
    }
    EXPECT_LT(live[2] - live[1], SlowFolderFiles / 20) << "after cycle 1: " << live[1] << ", after cycle 2: " << live[2];
}

TEST_F(CascadeLeaks, RecordsStartEmptyWhateverTheAllocatorGives)
{
    // freed blocks of the record arrays' sizes, full of a live menu handle: a
    // record that is not cleared would make FreeLevel destroy it
    HMENU canary = CreatePopupMenu();
    for (size_t records : { 64u, 128u, 3u }) {
        size_t bytes = records * sizeof(MenuItem);
        std::vector<void*> blocks;
        for (int i = 0; i < 8; ++i) {
            HMENU* block = static_cast<HMENU*>(ShellAllocator->Alloc(bytes));
            for (size_t at = 0; at < bytes / sizeof(HMENU); ++at)
                block[at] = canary;
            blocks.push_back(block);
        }
        for (void* block : blocks)
            ShellAllocator->Free(block);
    }
    ASSERT_TRUE(driver.OpenCascadeDown(root + "\\deep", { "side" }));
    ASSERT_TRUE(driver.CloseMenu());
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(IsMenu(canary)) << "a record's leftover bytes were destroyed as a menu";
    DestroyMenu(canary);
}

TEST_F(CascadeLeaks, EveryPopupIsDestroyedOnceByItsOwner)
{
    std::set<HMENU> seen;
    ASSERT_TRUE(driver.OpenCascade(root + "\\deep"));
    for (UINT32 k = 1; k <= 2; ++k) {
        ASSERT_TRUE(driver.WaitForExamined(k));
        std::set<HMENU> now = PopupsOfTheCascade();
        seen.insert(now.begin(), now.end());
        MenuLevel* level = CascadeDriver::Level(k);
        int next = CascadeDriver::PositionOf(level->menu, k == 1 ? "one" : "two");
        ASSERT_TRUE(driver.OpenEntry(k, next));
    }
    std::set<HMENU> now = PopupsOfTheCascade();
    seen.insert(now.begin(), now.end());
    // the parent entry of level 1 got its popup at insertion and kept it
    MenuLevel* levelOne = CascadeDriver::Level(1);
    int parent = GetMenuItemCount(levelOne->menu) - 1;
    EXPECT_EQ(GetSubMenu(levelOne->menu, parent), CascadeDriver::RecordAt(levelOne->menu, parent)->submenu);
    EXPECT_GE(seen.size(), 5u);
    EXPECT_EQ(LivePopups, int(seen.size())) << "popups counted but not reachable from the cascade";

    ASSERT_TRUE(driver.CloseMenu());   // the host then destroys its own menu
    ASSERT_TRUE(Settled());
    for (HMENU popup : seen)
        EXPECT_FALSE(IsMenu(popup)) << "popup " << popup << " outlived the menu";
}

TEST_F(CascadeLeaks, AnEmptiedLevelIsTakenFromItsEntryAndDestroyedAfterwards)
{
    SettingsChange noParent([](SettingsRecord& s) { s.IncludeParent = 0; });
    BuildTree(root, { "vanish\\only\\" });
    ASSERT_TRUE(driver.OpenCascade(root));
    ASSERT_TRUE(driver.WaitForExamined(1));
    MenuLevel* levelOne = CascadeDriver::Level(1);
    int vanish = CascadeDriver::PositionOf(levelOne->menu, "vanish");
    HMENU popup = GetSubMenu(levelOne->menu, vanish);
    ASSERT_NE(popup, nullptr) << "vanish has a subfolder when it is examined";
    RemoveDirectoryA((root + "\\vanish\\only").c_str());

    ASSERT_TRUE(driver.Highlight(1, vanish));
    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT));
    ASSERT_TRUE(WaitFor([&] {
        MenuLevel* level = CascadeDriver::Level(2);
        return level && level->detachWanted;
    }, SettleTimeoutMs)) << "the level was not found empty";
    MenuLevel* empty = CascadeDriver::Level(2);
    EXPECT_EQ(empty->menu, popup);
    EXPECT_EQ(GetSubMenu(levelOne->menu, vanish), popup) << "the popup left its entry while on screen";
    EXPECT_FALSE(empty->ownsMenu);

    // once the user moves on, the popup leaves its entry
    int stay = CascadeDriver::PositionOf(levelOne->menu, "stay");
    ASSERT_TRUE(driver.Highlight(1, stay));
    ASSERT_TRUE(WaitFor([&] { return empty->ownsMenu.load(); }, SettleTimeoutMs)) << "the popup stayed with its entry";
    EXPECT_EQ(empty->itemCount, 0);
    EXPECT_EQ(GetSubMenu(levelOne->menu, vanish), nullptr) << "the entry still opens the empty popup";
    EXPECT_EQ(CascadeDriver::RecordAt(levelOne->menu, vanish)->submenu, nullptr);
    EXPECT_TRUE(IsMenu(popup)) << "the popup was destroyed while the menu could still show it";

    ASSERT_TRUE(driver.CloseMenu());
    ASSERT_TRUE(Settled());
    EXPECT_FALSE(IsMenu(popup));
    BuildTree(root, { "vanish\\only\\" });
}

TEST_F(CascadeLeaks, ARefilledPopupIsNeverChangedByItsEarlierLevel)
{
    shell_test::SettingsChange namesRead(shell_test::ListOnlyPrograms);
    ASSERT_TRUE(driver.OpenCascadeDown(root + "\\race", { "x" }));
    MenuLevel* levelOne = CascadeDriver::Level(1);
    int x = CascadeDriver::PositionOf(levelOne->menu, "x");
    int y = CascadeDriver::PositionOf(levelOne->menu, "y");
    MenuLevel* first = CascadeDriver::Level(2);
    HMENU popup = first->menu;
    int unexamined = 0;
    for (int p = 0; p < first->entryCount; ++p)
        unexamined += first->items[first->entries[p]].examined ? 0 : 1;
    ASSERT_GT(unexamined, RaceEntries / 2) << "the first level's second pass was nearly over: no race";
    // leave the entry while its level is in its second pass, and come back
    ASSERT_TRUE(driver.Highlight(1, y));
    ASSERT_TRUE(driver.Highlight(1, x));
    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT, SettleTimeoutMs));
    ASSERT_TRUE(WaitFor([&] { return CascadeDriver::Level(2) && CascadeDriver::Level(2) != first; }, SettleTimeoutMs));
    MenuLevel* second = CascadeDriver::Level(2);
    ASSERT_EQ(second->menu, popup) << "the same popup is filled again";
    ASSERT_TRUE(driver.WaitForExamined(2, 2 * SettleTimeoutMs));
    Sleep(500);   // what a stray worker would still do, it has done by now

    ASSERT_EQ(GetMenuItemCount(popup), second->entryCount);
    for (int p = 0; p < GetMenuItemCount(popup); ++p) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_DATA | MIIM_SUBMENU;
        ASSERT_TRUE(GetMenuItemInfoA(popup, p, TRUE, &info));
        EXPECT_EQ(ItemLevel(UINT32(info.dwItemData)), 2u);
        MenuItem* record = CascadeDriver::RecordAt(popup, p);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record, &second->items[second->entries[p]]) << "position " << p << " names another level's record";
        EXPECT_EQ(info.hSubMenu, record->submenu.load())
            << "position " << p << " (" << record->name << ") holds a popup its record does not own";
        // one in three of them holds only a text file, which is filtered out
        EXPECT_EQ(info.hSubMenu != nullptr, p % 3 != 0) << record->name;
    }
}

} // namespace
