// Operations of the menu model shared by the handler, the owner subclass, the
// drawing code and the population workers.
#pragma once

#include "../base/menu_records.h"
#include <windows.h>

extern int SelectionReference;

constexpr int NoMenuWindow = -5;

// Counts the code keeps of what it holds, so that leaks and double frees show.
extern std::atomic<int> LiveLevels;
extern std::atomic<int> LivePopups;
extern std::atomic<int> StalePopupDestroys;

// A zero-filled level from the shell allocator, or null.
MenuLevel* NewLevel();
// An empty popup counted in LivePopups.
HMENU NewPopup();
// Takes every entry out of `popup`; the popups attached to them live on.
void RemoveAllEntries(HMENU popup);
// Destroys `popup` without the popups attached to its entries (each of those
// has an owner of its own). A handle that is no longer a menu is counted in
// StalePopupDestroys and left alone.
void DestroyPopupAlone(HMENU popup);
// Frees what a record holds (FreeDescription) and zero-fills it for reuse.
void ClearRecord(MenuItem& item);

// Grows a level's record array (64 records first, then doubling); new records are zeroed.
bool GrowItems(MenuLevel* level, UINT32& capacity);
// Releases the records' lists and submenus, the entry table, the level's menu
// when it owns it, the array and the level itself.
void FreeLevel(MenuLevel* level);
UINT32 EntryCommandId(HMENU menu, UINT item, bool byPosition, bool ownOnly);
UINT EntryState(HMENU menu, UINT position);
int EntryUnderCursor(HWND window, HMENU menu);
bool SelectionMoved(bool compare);
bool MouseButtonDown();
void OpenSubmenuByKeys(UINT32 levelNumber);
void InvalidateArrow(HWND window, HMENU menu, UINT position);
// The record an ItemCommandId names, or null when its level or index is gone.
MenuItem* ItemRecord(UINT32 itemCommandId);
