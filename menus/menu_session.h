// One context menu's life on the host's thread: what QueryContextMenu starts,
// what the close of the menu ends, and the clean-up of a menu whose close was
// never seen.
#pragma once

#include "menu_model.h"

// The Treelace entry's popup. The menu session owns it: it is taken from the
// host's entry and destroyed when the menu closes, so that the host's own
// DestroyMenu never reaches the cascade's popups.
extern HMENU TreelacePopup;
// Counts the menus; workers tag their busy-cursor messages with the menu they
// belong to, so that a late one of an earlier menu changes nothing.
extern std::atomic<UINT32> MenuSession;

// MenuDC: the owner's device context with MenuFont selected, for measuring.
void AcquireMenuDC(HWND owner);

// Ends whatever an earlier menu left behind (hooks still installed, the owner
// still subclassed, levels not aborted), then installs the three hooks for a
// new menu on the calling thread.
void BeginMenuSession(HMENU hostMenu, HMENU treelacePopup);

// The menu has closed: hooks removed, owner restored, every level aborted,
// the Treelace popup detached and destroyed.
void EndMenuSession();

// Removes the hooks still installed without touching anything else (the menu
// ended before its owner was found).
void RemoveMenuHooks();

// Sets `abort` on the levels of table entries first .. 127 and clears those
// entries; their workers free them.
void AbortLevelsFrom(UINT32 first);
