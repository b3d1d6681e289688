// A window standing in for the shell's window that owns a context menu: it
// counts the WM_CANCELMODE it gets and, while OwnerEndsMenu holds, ends the
// library's own menu as the default window procedure ends a menu.
#pragma once

#include <windows.h>
#include <atomic>

extern std::atomic<int> CancelRequests;
// Cleared by a test that plays an owner which hangs instead.
extern std::atomic<bool> OwnerEndsMenu;

HWND CreateOwnerStandIn();
