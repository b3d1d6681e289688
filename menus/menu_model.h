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
constexpr int ItemNameSize = 260;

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
};

extern MenuLevel* LevelTable[LevelCount];
extern MenuLevel RootLevel;
extern MenuItem RootItem;
extern int SelectionReference;

constexpr int NoMenuWindow = -5;

// Grows a level's record array (64 records first, then doubling); new records are zeroed.
bool GrowItems(MenuLevel* level, UINT32& capacity);
// Releases the records' lists and submenus, the array and the level itself.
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
