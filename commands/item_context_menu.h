// An entry's own shell context menu, shown over a frozen image of the cascade.
#pragma once

#include "../base/item_command_id.h"

#include <windows.h>
#include <shlobj.h>
#include <atomic>

// Runs on the menu owner's thread; `list` is the entry's absolute list, owned
// by the menu model. Returns once the worker has copied what it needs; false
// when no worker could be started or another entry's menu is still under way.
bool ShowItemContextMenu(LPCITEMIDLIST list);

// Thread procedure; `list` as given to ShowItemContextMenu.
DWORD WINAPI ItemMenuWorker(void* list);

// Worker -> menu thread: set until the worker has read what it needs of the menu model.
extern std::atomic<bool> ItemMenuStarting;

// The worker waits this long for the cascade to end before it gives up and
// shows nothing.
constexpr DWORD CascadeEndTimeoutMs = 5000;

// One placeholder per level number, 0 where none; the worker's alone.
constexpr char PlaceholderClassName[] = "TreelaceCtxMenuWnd";
extern HWND PlaceholderWindows[LevelCount];
// The entry's menu while it is shown, when it offers IContextMenu2.
extern std::atomic<IContextMenu2*> ItemContextMenu2;

// On the worker only: a placeholder over every visible menu of the cascade,
// down to the submenu of the current entry, the one of level 0 in the
// foreground. Level 0 always gets one to own the entry's menu; unshown when
// the host's menu is not visible.
void CreatePlaceholderWindows();
void DestroyPlaceholderWindows();
// Registers the class; false only when it is neither registered nor registrable.
bool RegisterPlaceholderClass();
LRESULT CALLBACK PlaceholderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
