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
// still subclassed, levels not aborted, its popup), then installs the three
// hooks for a new menu on the calling thread.
void BeginMenuSession(HMENU hostMenu, HMENU treelacePopup);

// The menu has closed: hooks removed, owner restored, every level aborted,
// the Treelace popup detached and destroyed. Nothing happens a second time.
void EndMenuSession();

// A handler object is going. When the menu it built still has hooks or the
// owner's subclass, the library is kept loaded for the rest of the process:
// a host may release COM, and with it the library, before anything ends the
// menu (a menu built only to read it, or never shown).
void HandlerReleased();

// Puts OwnerWindowProc in front of the owner's procedure; false when the
// procedure cannot be replaced.
bool SubclassOwner(HWND owner);
// The procedure OwnerWindowProc replaced on `window`; null when it is not in
// the window's chain.
WNDPROC OriginalOwnerProc(HWND window);
// Gives `window` the procedure OwnerWindowProc replaced, when OwnerWindowProc
// is still the current one; otherwise leaves the chain as it is and keeps the
// library loaded, since the window calls OwnerWindowProc for as long as it lives.
void ReleaseOwnerWindow(HWND window);
// The window is being destroyed: it keeps nothing of the subclass.
void ForgetOwnerWindow(HWND window);

// A message that ends the menu: WM_EXITMENULOOP, or WM_UNINITMENUPOPUP of the
// host's menu. Either may come without the closing WM_MENUSELECT.
bool IsMenuEnd(UINT message, WPARAM wParam);

// Removes the hooks still installed without touching anything else (the menu
// ended before its owner was found).
void RemoveMenuHooks();

// Sets `abort` on the levels of table entries first .. 127 and clears those
// entries; their workers free them.
void AbortLevelsFrom(UINT32 first);
