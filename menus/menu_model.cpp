/*
 * Creates and frees menu levels with their records and popups, and answers questions about entries
 * on screen. A level comes zero-filled from NewLevel, gets its record array through GrowItems and
 * ends in FreeLevel. NewPopup and DestroyPopupAlone keep LivePopups in balance. An entry's item
 * data carries an ItemCommandId, which EntryCommandId reads from the menu and ItemRecord turns
 * into a record.
 */
#include "menu_model.h"
#include "grow_records.h"
#include "menu_window.h"
#include "../base/module_state.h"
#include "../shell/item_description.h"
#include "../shell/shell_idlist.h"
#include "../base/menu_item_info.h"

int SelectionReference = NoMenuWindow;

std::atomic<int> LiveLevels;
std::atomic<int> LivePopups;
std::atomic<int> StalePopupDestroys;

MenuLevel* NewLevel()
{
    MenuLevel* level = static_cast<MenuLevel*>(ShellAllocator->Alloc(sizeof(MenuLevel)));
    if (!level)
        return nullptr;
    ZeroMemory(level, sizeof *level);
    ++LiveLevels;
    return level;
}

HMENU NewPopup()
{
    HMENU popup = CreatePopupMenu();
    if (popup)
        ++LivePopups;
    return popup;
}

void RemoveAllEntries(HMENU popup)
{
    // removing, unlike deleting, leaves the attached popups alive
    while (RemoveMenu(popup, 0, MF_BYPOSITION)) {
    }
}

void DestroyPopupAlone(HMENU popup)
{
    if (!popup)
        return;
    if (!IsMenu(popup)) {
        ++StalePopupDestroys;
        return;
    }
    // DestroyMenu also destroys attached submenus, so the entries are taken out first.
    RemoveAllEntries(popup);
    if (DestroyMenu(popup))
        --LivePopups;
    else
        ++StalePopupDestroys;
}

void ClearRecord(MenuItem& item)
{
    FreeDescription(item);
    ZeroMemory(&item, sizeof item);
}

bool GrowItems(MenuLevel* level, UINT32& capacity)
{
    void* records = level->items;
    if (capacity >= MaxRecordsPerLevel)
        return false;   // an ItemCommandId names at most 65536 records
    if (!GrowRecordArray(ShellListAllocator(), &records, sizeof(MenuItem), capacity))
        return false;
    // Set only after success: a failed growth leaves the old array in use.
    level->items = static_cast<MenuItem*>(records);
    return true;
}

void FreeLevel(MenuLevel* level)
{
    if (!level)
        return;
    if (level->items) {
        for (int i = 0; i < level->itemCount; ++i) {
            MenuItem& item = level->items[i];
            // The exchange empties the record's handle first, so a later reader finds null instead
            // of a destroyed popup.
            DestroyPopupAlone(item.submenu.exchange(nullptr));
            FreeDescription(item);
        }
        FreeShellBlock(level->items);
        level->items = nullptr;
    }
    if (level->ownsMenu)
        DestroyPopupAlone(level->menu);
    FreeShellBlock(level->entries);
    FreeShellBlock(level->handedOver);
    FreeShellBlock(level->folder);
    if (level->settled)
        CloseHandle(level->settled);
    FreeShellBlock(level);
    --LiveLevels;
}

// The library's entries share one menu id, FirstCommandId, so it is the item data that tells them
// apart. A failed lookup gives 0.
UINT32 EntryCommandId(HMENU menu, UINT item, bool byPosition, bool ownOnly)
{
    MENUITEMINFOA info = ClassicMenuItemInfo(MIIM_DATA);
    if (!GetMenuItemInfoA(menu, item, byPosition, &info))
        return 0;
    UINT32 data = static_cast<UINT32>(info.dwItemData);
    return ownOnly ? OwnItemCommandId(data) : data;
}

UINT EntryState(HMENU menu, UINT position)
{
    MENUITEMINFOA info = ClassicMenuItemInfo(MIIM_STATE);
    if (!GetMenuItemInfoA(menu, position, TRUE, &info))
        return 0;
    return info.fState;
}

// Without a window the result is NoMenuWindow (-5), distinct from the -1 that MenuItemFromPoint
// gives for a point on no entry.
int EntryUnderCursor(HWND window, HMENU menu)
{
    if (!window)
        return NoMenuWindow;
    POINT point;
    GetCursorPos(&point);
    return MenuItemFromPoint(window, menu, point);
}

// With compare false, the entry under the pointer becomes the reference and the result is false.
// With true, the reference stays: if it is 3, a pointer on entry 5 gives true, and back on 3
// false.
bool SelectionMoved(bool compare)
{
    MenuLevel* level = LevelAt(ItemLevel(CurrentItemId));
    int position = NoMenuWindow;
    if (level) {
        // the host's menu, parent of level 1, is never drawn by the library:
        // its window is found through the menu it shows
        HWND window = WindowShowingMenu(level->menu);
        position = EntryUnderCursor(window ? window : level->menuWindow.load(), level->menu);
    }
    if (!compare)
        SelectionReference = position;
    return position != SelectionReference;
}

bool MouseButtonDown()
{
    return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) || (GetAsyncKeyState(VK_RBUTTON) & 0x8000);
}

namespace {

// A press the user would make: down, then up, so that no key stays down.
void PressKey(BYTE key)
{
    keybd_event(key, 0, 0, 0);
    keybd_event(key, 0, KEYEVENTF_KEYUP, 0);
}

} // namespace

// When the level at this table index has a visible popup, Left goes first to close it, so that
// Right acts on the entry that opened it.
void OpenSubmenuByKeys(UINT32 levelNumber)
{
    if (levelNumber < LevelCount) {
        MenuLevel* deeper = LevelTable[levelNumber];
        if (deeper && IsWindowVisible(deeper->menuWindow))
            PressKey(VK_LEFT);
    }
    PressKey(VK_RIGHT);
}

void InvalidateArrow(HWND window, HMENU menu, UINT position)
{
    RECT rect;
    if (!GetMenuItemRect(window, menu, position, &rect))
        return;
    // Keeps only a square at the right edge: with ItemHeight 20, an entry from 100 to 300 is cut
    // to 280 to 300.
    rect.left = rect.right - ItemHeight;
    // GetMenuItemRect answers in screen coordinates, InvalidateRect takes client ones.
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    InvalidateRect(window, &rect, TRUE);
}

MenuItem* ItemRecord(UINT32 itemCommandId)
{
    MenuLevel* level = LevelAt(ItemLevel(itemCommandId));
    if (!level || !level->items)
        return nullptr;
    UINT32 index = ItemIndex(itemCommandId);
    // The root level has a single record, whatever its done and itemCount say.
    if (level == &RootLevel)
        return index == 0 ? level->items : nullptr;
    // records of a level still being filled are not counted yet
    if (!level->done || int(index) >= level->itemCount)
        return nullptr;
    return &level->items[index];
}
