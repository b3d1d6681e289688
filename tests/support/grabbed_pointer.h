// The pointer moved and menu entries clicked while a menu loop holds the
// pointer grab. Under X only the thread that holds the grab may warp the
// pointer: a move made from another thread is undone by the next motion event
// the grab holder reads, which can come between a press and its release and
// take the menu's highlight away, so that the release chooses nothing.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

// Runs `work` on the thread of `window`, by a hook there while the window
// handles a sent message (a menu loop handles those too).
bool RunOnThreadOf(HWND window, void (*work)(void*), void* context);

// Warps the pointer to `screen` from the thread of `window`.
bool WarpPointerOnThreadOf(HWND window, POINT screen);

// Clicks entry `position` of the popup menu shown in `menuWindow` as a user
// does: the pointer goes onto the entry first, moved from the menu's own
// thread, and the press comes once the pointer has stayed there and the menu
// shows that entry highlighted.
::testing::AssertionResult ClickMenuEntry(HWND menuWindow, int position, DWORD timeoutMs);
