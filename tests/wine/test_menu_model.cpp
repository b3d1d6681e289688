// The menu model's operations on real menus and real shell lists.
#include "menus/menu_model.h"
#include "base/module_state.h"
#include "shell/shell_idlist.h"
#include "tests/support/malloc_spy.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Exercises the menu model directly, on Win32 menus, windows and shell allocator blocks that each
// test builds for itself, without a running cascade. The functions under test find their levels
// through the global LevelTable and CurrentItemId, so a test fills a MenuLevel by hand, puts it
// into the slot of its level number and then calls the function. The fixture resets both globals
// around each test. The ownership tests count live allocator blocks before and after a level is
// freed, and the last test reads back the keys that were sent to a focused window.
class MenuModel : public ::testing::Test {
protected:
    // The tests allocate through ShellAllocator and read the library's globals, so its start-up
    // has to run before the first of them.
    static void SetUpTestSuite() { AttachLibraryCode(); }

    void SetUp() override
    {
        // The table is emptied before RootLevel goes into slot 0, so that a test finds no level
        // except the root and those it registers.
        for (auto& entry : LevelTable)
            entry = nullptr;
        LevelTable[0] = &RootLevel;
    }
    void TearDown() override
    {
        // Some tests register levels that live on their own stack. Clearing here also covers a
        // test that an ASSERT ended early, which would otherwise leave a dangling pointer in the
        // table.
        for (auto& entry : LevelTable)
            entry = nullptr;
        CurrentItemId = 0;
    }

    // All entries get the identifier 100, so a lookup by identifier meets the first one, while a
    // lookup by position tells them apart.
    static void AppendEntry(HMENU menu, UINT position, ULONG_PTR data, HMENU submenu = nullptr, UINT state = 0)
    {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        // The mask tells Windows which members to read; hSubMenu counts only when a submenu was
        // passed.
        info.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA | MIIM_STATE | (submenu ? MIIM_SUBMENU : 0);
        info.fType = MFT_STRING;
        info.dwTypeData = const_cast<char*>("entry");
        info.wID = 100;
        info.dwItemData = data;
        info.hSubMenu = submenu;
        info.fState = state;
        ASSERT_TRUE(InsertMenuItemA(menu, position, TRUE, &info));
    }

    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole test body.
    ComScope com;
};

// With the last argument true, item data below 0x10000 reads as 0 and larger data comes back
// unchanged: 0xFFFF gives 0, 0x10000 gives 0x10000. With false, both come back as stored.
TEST_F(MenuModel, EntryCommandIdReadsItemDataAndTheOwnOnlyRule)
{
    HMENU menu = CreatePopupMenu();
    struct Case { ULONG_PTR data; UINT32 plain; UINT32 own; } cases[] = {
        { 0x42, 0x42, 0 },            // the Treelace entry's FirstCommandId
        { 0xFFFF, 0xFFFF, 0 },        // a host entry's own data
        { 0x10000, 0x10000, 0x10000 },
        { 0x0003002A, 0x0003002A, 0x0003002A },
    };
    UINT position = 0;
    for (auto& c : cases)
        AppendEntry(menu, position++, c.data);
    // After the insertions position is 4, the number of entries, so entry i is compared with
    // cases[i].
    for (UINT i = 0; i < position; ++i) {
        EXPECT_EQ(EntryCommandId(menu, i, true, false), cases[i].plain) << "position " << i;
        EXPECT_EQ(EntryCommandId(menu, i, true, true), cases[i].own) << "position " << i;
    }
    // by command identifier: the first entry with id 100
    EXPECT_EQ(EntryCommandId(menu, 100, false, false), 0x42u);
    // a position past the end reads as 0
    EXPECT_EQ(EntryCommandId(menu, 77, true, false), 0u);
    DestroyMenu(menu);
}

// Position 9 does not exist and has to read as 0: an error value with all bits set would look
// highlighted and grayed at once.
TEST_F(MenuModel, EntryStateShowsTheHighlight)
{
    HMENU menu = CreatePopupMenu();
    AppendEntry(menu, 0, 1);
    AppendEntry(menu, 1, 2, nullptr, MFS_HILITE);
    AppendEntry(menu, 2, 3, nullptr, MFS_GRAYED);
    EXPECT_EQ(EntryState(menu, 0) & MFS_HILITE, 0u);
    EXPECT_EQ(EntryState(menu, 1) & MFS_HILITE, UINT(MFS_HILITE));
    EXPECT_EQ(EntryState(menu, 2) & MFS_GRAYED, UINT(MFS_GRAYED));
    EXPECT_EQ(EntryState(menu, 9), 0u);
    DestroyMenu(menu);
}

// The two failures have different answers: -5 when there is no window to ask about, -1 when the
// pointer is on no entry.
TEST_F(MenuModel, EntryUnderCursorWithoutWindowOrOutsideEveryEntry)
{
    HMENU menu = CreatePopupMenu();
    AppendEntry(menu, 0, 1);
    EXPECT_EQ(EntryUnderCursor(nullptr, menu), -5);

    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 600, 600, 50, 50,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    // The window covers 600 to 650 in both directions, so a pointer at 5,5 lies outside it.
    SetCursorPos(5, 5);
    EXPECT_EQ(EntryUnderCursor(window, menu), -1);
    DestroyWindow(window);
    DestroyMenu(menu);
}

// The zeroed level has no window. SelectionReference therefore ends as -5, the answer
// EntryUnderCursor gives without a window, and neither call may report a movement.
TEST_F(MenuModel, SelectionMovedWithoutAPaintedLevelSeesNoMovement)
{
    MenuLevel level = {};
    level.levelNumber = 1;
    level.menu = CreatePopupMenu();
    LevelTable[1] = &level;
    CurrentItemId = MakeItemCommandId(1, 0);
    EXPECT_FALSE(SelectionMoved(false));
    EXPECT_EQ(SelectionReference, -5);
    EXPECT_FALSE(SelectionMoved(true));
    DestroyMenu(level.menu);
}

// The capacity is passed by reference and grows from 0 to 64 and then to 128. Old records have to
// survive the growth and the added ones have to be zero.
TEST_F(MenuModel, GrowItemsGivesZeroedRecordsFromTheShellAllocator)
{
    AllocationCounter allocations;
    ASSERT_TRUE(allocations.Registered());
    MenuLevel* level = static_cast<MenuLevel*>(ShellAllocator->Alloc(sizeof(MenuLevel)));
    // The shell allocator does not clear its blocks, so without this the level would start with
    // stray pointers.
    ZeroMemory(level, sizeof *level);
    UINT32 capacity = 0;
    ASSERT_TRUE(GrowItems(level, capacity));
    EXPECT_EQ(capacity, 64u);
    // Record 63 is the last of the first 64; its mark shows that growing kept the contents.
    // Records 64 and 127 below are the first and the last of the added half.
    level->items[63].flags = 7;
    ASSERT_TRUE(GrowItems(level, capacity));
    EXPECT_EQ(capacity, 128u);
    EXPECT_EQ(level->items[63].flags.load(), 7u);
    EXPECT_EQ(level->items[64].submenu.load(), nullptr);
    EXPECT_EQ(level->items[127].target, nullptr);
    EXPECT_EQ(allocations.Live(), 2) << "the level and one record array";
    FreeLevel(level);
    EXPECT_EQ(allocations.Live(), 0);
}

TEST_F(MenuModel, FreeLevelDestroysSubmenusAndFreesLists)
{
    // Fetched before the counter exists and released after the last count, so this list does not
    // appear in the numbers.
    LPITEMIDLIST drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    AllocationCounter allocations;
    ASSERT_TRUE(allocations.Registered());

    MenuLevel* level = static_cast<MenuLevel*>(ShellAllocator->Alloc(sizeof(MenuLevel)));
    ZeroMemory(level, sizeof *level);
    level->folder = IdListCopy(drives);
    UINT32 capacity = 0;
    ASSERT_TRUE(GrowItems(level, capacity));
    std::vector<HMENU> submenus;
    // Record 0 gets a target and a submenu, record 1 also a link, record 2 a target alone. The
    // blocks are then 1 level + 1 folder + 1 array + 3 targets + 1 link = 7.
    for (int i = 0; i < 3; ++i) {
        MenuItem& item = level->items[i];
        item.target = IdListCopy(drives);
        if (i == 1)
            item.link = IdListCopy(drives);
        if (i != 2) {
            item.submenu = CreatePopupMenu();
            submenus.push_back(item.submenu);
        }
    }
    level->itemCount = 3;
    // records past itemCount are not the level's: a stray menu there survives
    HMENU stray = CreatePopupMenu();
    // Index 5 lies inside the 64 allocated records but beyond itemCount 3.
    level->items[5].submenu = stray;
    EXPECT_EQ(allocations.Live(), 7) << "level, folder, records, three targets, one link";

    FreeLevel(level);
    EXPECT_EQ(allocations.Live(), 0) << "lists, records array or level left allocated";
    // The handles were saved in a vector because the records that held them are gone by now.
    for (HMENU submenu : submenus)
        EXPECT_FALSE(IsMenu(submenu));
    EXPECT_TRUE(IsMenu(stray));
    DestroyMenu(stray);
    FreeShellBlock(drives);
}

// A zeroed level has neither folder nor records, so the level's own block is the one thing to
// free.
TEST_F(MenuModel, FreeLevelWithoutRecords)
{
    AllocationCounter allocations;
    MenuLevel* level = static_cast<MenuLevel*>(ShellAllocator->Alloc(sizeof(MenuLevel)));
    ZeroMemory(level, sizeof *level);
    FreeLevel(level);
    EXPECT_EQ(allocations.Live(), 0);
}

// An id gives a record only if its level is in the table and its index is below itemCount. Level 3
// is tried before it is registered, then with index 2 of 4 records, then with index 4, one past
// the end.
TEST_F(MenuModel, ItemRecordFindsOnlyRecordsOfLiveLevels)
{
    RootLevel.items = &RootItem;
    EXPECT_EQ(ItemRecord(0), &RootItem);
    EXPECT_EQ(ItemRecord(MakeItemCommandId(3, 0)), nullptr);

    MenuItem records[4] = {};
    MenuLevel level = {};
    level.items = records;
    level.itemCount = 4;
    level.done = 1;
    LevelTable[3] = &level;
    EXPECT_EQ(ItemRecord(MakeItemCommandId(3, 2)), &records[2]);
    EXPECT_EQ(ItemRecord(MakeItemCommandId(3, 4)), nullptr);
}

// Collects the keys that reach a focused window of this thread.
// Each key event as received: the virtual key, negated for a release.
std::vector<int> KeysReceived;

LRESULT CALLBACK KeyWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        KeysReceived.push_back(int(wParam));
    else if (message == WM_KEYUP)
        KeysReceived.push_back(-int(wParam));
    return DefWindowProcA(window, message, wParam, lParam);
}

// The argument 2 names the level whose popup may be in the way. If its window is visible, a Left
// press comes before the Right that opens the submenu; if it is hidden or the level is missing,
// Right alone is sent.
TEST_F(MenuModel, OpenSubmenuByKeysClosesAVisibleDeeperPopupFirst)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = KeyWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TreelaceKeyProbe";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "TreelaceKeyProbe", "keys", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    HWND deeperWindow = CreateWindowExA(0, "STATIC", "", WS_POPUP, 400, 400, 20, 20, nullptr, nullptr, nullptr, nullptr);
    MenuLevel deeper = {};
    // The window handle is all that is filled in; the cases differ in whether that window is shown
    // and whether the level is registered.
    deeper.menuWindow = deeperWindow;

    // every press is followed by its release
    struct Case { const char* what; MenuLevel* level; bool deeperVisible; std::vector<int> keys; } cases[] = {
        { "deeper popup hidden", &deeper, false, { VK_RIGHT, -VK_RIGHT } },
        { "deeper popup visible", &deeper, true, { VK_LEFT, -VK_LEFT, VK_RIGHT, -VK_RIGHT } },
        { "no deeper level", nullptr, false, { VK_RIGHT, -VK_RIGHT } },
    };
    for (auto& c : cases) {
        ShowWindow(deeperWindow, c.deeperVisible ? SW_SHOWNOACTIVATE : SW_HIDE);
        LevelTable[2] = c.level;
        SetForegroundWindow(window);
        SetFocus(window);
        // Messages left from activation or from the case before are handled now, before the list
        // of keys is cleared.
        PumpThreadMessages();
        KeysReceived.clear();
        OpenSubmenuByKeys(2);
        // The keys arrive through the thread's message queue. The wait ends at the expected
        // number, and the pumping after it picks up surplus keys, which then fail the comparison.
        WaitFor([&] { return KeysReceived.size() >= c.keys.size(); }, 2000);
        PumpThreadMessages();
        EXPECT_EQ(KeysReceived, c.keys) << c.what;
        // The high bit says that the key is down now. A press without its release would disturb
        // whatever takes input next.
        for (int key : { VK_LEFT, VK_RIGHT })
            EXPECT_FALSE(GetAsyncKeyState(key) & 0x8000) << c.what << ": key " << key << " left down";
    }
    LevelTable[2] = nullptr;
    DestroyWindow(deeperWindow);
    DestroyWindow(window);
}

} // namespace
