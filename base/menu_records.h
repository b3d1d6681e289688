// The records of the menu model: one MenuLevel per popup, one MenuItem per
// entry, and the table of open levels that every part of the library reads.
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
    // On NT, where `name` lost characters to the ANSI code page: the shell's
    // wide name, from the shell allocator; null otherwise.
    WCHAR* wideName;
    std::atomic<HMENU> submenu;       // attached popup, written by the second pass
    LPITEMIDLIST target;              // absolute list of what the entry stands for
    LPITEMIDLIST link;                // the shortcut file itself when followed
    std::atomic<UINT32> flags;
    int icon;                         // -1: title-style entry without icon
    int openIcon;
    std::atomic<unsigned char> examined;
    // Menu thread: the width answered to the menu's first size request, 0
    // before. The menu asks again each time the popup opens.
    UINT measuredWidth;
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
    // Worker -> menu thread, during the second pass: the positions examined
    // whose submenu and arrow square the menu thread is yet to settle, in the
    // order they were examined (room for every entry, from the shell
    // allocator, freed with the level; null when there was no room), and how
    // many of them the worker has written.
    INT32* handedOver;
    std::atomic<int> handedCount;
    // Menu thread only: how many of `handedOver` it has settled.
    int takenCount;
    // Set while the menu thread is to come for the entries handed over (a
    // message or its timer is on its way); the worker posts only when it is
    // not set, so no stream of messages ever waits ahead of the user's input.
    std::atomic<bool> takeOverAwaited;
    // Worker -> menu thread, once the entries are sorted and before their
    // icons are looked up: the records shown at the first `sortedCount`
    // positions, which the menu thread measures while it waits. The worker
    // frees them only once `abort` is set, or hands them over as `entries`.
    const INT32* sortedOrder;
    std::atomic<int> sortedCount;
    // Worker -> menu thread: set (an auto-reset event) once the entries are
    // sorted and with `done` or `failed`, so that the wait for the worker
    // goes on at once rather than at its next step. Null when it could not be
    // made; freed with the level.
    HANDLE settled;
    // The request the worker waits on in SendMessage to the menu thread, null otherwise.
    std::atomic<void*> pendingRequest;
};

// Written by the menu thread only; workers read it while they examine entries.
extern std::atomic<MenuLevel*> LevelTable[LevelCount];
extern MenuLevel RootLevel;
extern MenuItem RootItem;

// The table entry of a level number, null past the table.
inline MenuLevel* LevelAt(UINT32 levelNumber)
{
    return levelNumber < UINT32(LevelCount) ? LevelTable[levelNumber].load() : nullptr;
}
