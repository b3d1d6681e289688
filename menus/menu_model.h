// The menu model shared by the handler, the owner subclass, the drawing code
// and the population workers: the table of open levels, one MenuLevel per
// popup and one MenuItem per entry.
#pragma once

#include "item_command_id.h"
#include <windows.h>
#include <shlobj.h>
#include <atomic>

// Own bits of MenuItem::flags beside the shell's attribute bits.
constexpr UINT32 HasSubmenu = 0x80000000;
constexpr UINT32 ShowParentEntry = 0x00100000;
// The attributes asked of the shell; answers are masked with it.
constexpr UINT32 ItemAttributeMask = 0x700B0000;
// Drawn blended: SFGAO_GHOSTED as the shell of the time had it, SFGAO_HIDDEN in
// today's headers (whose SFGAO_GHOSTED is another bit).
constexpr UINT32 GhostedItem = 0x00080000;
constexpr int ItemNameSize = 260;
// The icon index of a title-style entry ("(Empty)"): embossed text, no icon.
constexpr int TitleEntryIcon = -1;

struct MenuItem {
    char name[ItemNameSize];          // empty: a separator line
    std::atomic<HMENU> submenu;       // attached popup, written by the second pass
    LPITEMIDLIST target;              // absolute list of what the entry stands for
    LPITEMIDLIST link;                // the shortcut file itself when followed
    std::atomic<UINT32> flags;
    int icon;                         // -1: title-style entry without icon
    int openIcon;
    std::atomic<unsigned char> examined;
};

struct MenuLevel {
    UINT32 levelNumber;
    UINT32 parentPosition;
    HMENU menu;
    std::atomic<HWND> menuWindow;     // set by the drawing code, read by the worker
    MenuItem* items;
    int itemCount;
    RECT selectedRect;
    LPITEMIDLIST folder;
    UINT32 folderFlags;
    std::atomic<unsigned char> done;  // worker -> menu thread
    std::atomic<unsigned char> abort; // menu thread -> worker
    // Record index shown at each menu position, fixed once `done` is set: the
    // worker never has to read the menu back.
    INT32* entries;
    int entryCount;
    // Set when `menu` was taken from its parent entry: the level then destroys it.
    std::atomic<bool> ownsMenu;
    // Menu thread only: the level is empty and its popup waits to be taken away.
    bool detachWanted;
    // Worker -> menu thread: the level cannot be filled. The worker frees the
    // level only once `abort` is set, so whoever watches it never reads freed memory.
    std::atomic<unsigned char> failed;
    UINT32 session;                   // the menu the level belongs to
    // The request the worker waits on in SendMessage to the menu thread, null otherwise.
    std::atomic<void*> pendingRequest;
};

// Written by the menu thread only; workers read it while they examine entries.
extern std::atomic<MenuLevel*> LevelTable[LevelCount];
extern MenuLevel RootLevel;
extern MenuItem RootItem;
extern int SelectionReference;

constexpr int NoMenuWindow = -5;

// Counts the code keeps of what it holds, so that leaks and double frees show.
extern std::atomic<int> LiveLevels;
extern std::atomic<int> LivePopups;
extern std::atomic<int> StalePopupDestroys;

// The table entry of a level number, null past the table.
inline MenuLevel* LevelAt(UINT32 levelNumber)
{
    return levelNumber < UINT32(LevelCount) ? LevelTable[levelNumber].load() : nullptr;
}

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
// Frees a record's lists and zero-fills it for reuse.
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
