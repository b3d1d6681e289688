// The three thread hooks QueryContextMenu installs on the host's menu thread,
// and the subclass procedure of the menu's owner window.
#pragma once

#include <windows.h>

// WH_CALLWNDPROC: finds and subclasses the owner at the host menu's first
// selection; ends the menu session when a menu loop of the thread ends before
// that.
LRESULT CALLBACK OwnerHookProc(int code, WPARAM wParam, LPARAM lParam);
// WH_MOUSE: inside the cascade a button released on a cascade entry or on the
// Treelace entry becomes OpenItemMessage (left) or ItemMenuMessage (right) for
// that entry, and the release is discarded; one released elsewhere is the
// menu loop's.
LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam);
// WH_KEYBOARD: inside the cascade Enter becomes OpenItemMessage, the Apps key
// and Shift+F10 become ItemMenuMessage with ItemMenuAtEntry, and a space in a
// popup of the cascade selects as a typed character does; those keys never
// reach the menu.
LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam);

// ItemMenuMessage's wParam when the entry's menu is asked for from the
// keyboard: it opens at the highlighted entry, and the Treelace entry has none.
constexpr WPARAM ItemMenuAtEntry = 1;

// The owner window's procedure while the menu is open; after the menu it
// only passes messages on, when a later subclass keeps it in the chain.
LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Follows WM_MENUSELECT: OwnMenuActive and CurrentItemId; the close of the
// menu (no menu) ends the session.
void TrackMenuSelection(WPARAM wParam, LPARAM lParam);
