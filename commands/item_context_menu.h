// An entry's own shell context menu, shown over a frozen image of the cascade.
#pragma once

#include "end_cascade.h"
#include "../base/item_command_id.h"

#include <windows.h>
#include <shlobj.h>
#include <atomic>

// Runs on the menu owner's thread; `list` is the entry's absolute list, owned
// by the menu model. The menu opens at `at`, in screen coordinates, or at the
// pointer when `at` is null. Everything the worker needs is copied here, so the menu
// loop waits for the worker at most ItemMenuStartTimeoutMs, until the frozen
// image stands. False when no worker could be started or another entry's menu
// is still under way.
bool ShowItemContextMenu(LPCITEMIDLIST list, const POINT* at = nullptr);

// What the worker needs of the cascade, read on the menu owner's thread.
struct ItemMenuRequest {
    LPITEMIDLIST list;              // a copy of the entry's absolute list, shell allocator
    POINT point;                    // where the entry's menu opens: the release point or the entry
    CascadeOrigin cascade;          // the cascade the worker ends
    RECT menus[LevelCount];         // screen rectangles of its visible menus; empty where none
};

// Thread procedure; takes `request` (an ItemMenuRequest) and frees it. Once
// its menu and command are over, the worker waits ItemMenuIdleMs for the next
// entry's menu in the same OLE apartment (under Wine every apartment that put
// data on the clipboard leaves the process's RPC server an endpoint for good,
// and past 63 of them a Copy hangs), then ends, so that the library it keeps
// loaded can go.
DWORD WINAPI ItemMenuWorker(void* request);

// Long enough for the user to open the cascade again and right-click the
// next entry, short enough that the host can free or replace the library
// soon after the last entry's menu.
constexpr DWORD ItemMenuIdleMs = 5000;

// The worker that waits for the next entry's menu, 0 when none does.
DWORD WaitingItemMenuWorker();

// Worker -> menu thread: set until the worker has put the frozen image up.
extern std::atomic<bool> ItemMenuStarting;

// The menu thread goes on after this long even when the worker has not yet
// put the frozen image up; the worker needs nothing of the menu model.
constexpr DWORD ItemMenuStartTimeoutMs = 2000;

// The worker waits this long for the cascade to end before it gives up and
// shows nothing.
constexpr DWORD CascadeEndTimeoutMs = 5000;

// How the worker tells the user that the entry has no menu to show (its
// folder cannot be bound): a beep. Tests count the calls instead.
using NoMenuSignal = void (*)();
extern std::atomic<NoMenuSignal> SignalNoItemMenu;

// One placeholder per level number, 0 where none; the worker's alone.
constexpr char PlaceholderClassName[] = "TreelaceCtxMenuWnd";
extern HWND PlaceholderWindows[LevelCount];
// The entry's menu while it is shown, when it offers IContextMenu2.
extern std::atomic<IContextMenu2*> ItemContextMenu2;

// On the menu thread: the screen rectangles of the visible menus of the
// cascade, by level number, down to the submenu of the current entry.
void CollectMenuRects(RECT (&menus)[LevelCount]);
// On the worker only: a placeholder over every rectangle of `menus`, the one
// of level 0 in the foreground. Level 0 always gets one to own the entry's
// menu; unshown when the host's menu was not visible.
void CreatePlaceholderWindows(const RECT (&menus)[LevelCount]);
void DestroyPlaceholderWindows();
// Registers the class; false only when it is neither registered nor registrable.
bool RegisterPlaceholderClass();
LRESULT CALLBACK PlaceholderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
