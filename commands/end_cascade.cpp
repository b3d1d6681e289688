/*
 * Pairs the owner window with the menu session, so that a worker can tell whether its command's
 * cascade is still tracked.
 */
#include "end_cascade.h"
#include "../menus/menu_session.h"
#include "../base/module_state.h"

CascadeOrigin CurrentCascade()
{
    return { MenuOwnerWindow, MenuSession };
}

void TakeForeground(HWND window)
{
    if (window)
        SetForegroundWindow(window);
}

void EndCascade(const CascadeOrigin& origin)
{
    // The same owner may show a later menu; the session differs then.
    bool stillTracked = OwnMenuActive && MenuOwnerWindow == origin.owner && MenuSession == origin.session;
    // posted: the owner's thread may be waiting for this one
    if (origin.owner && stillTracked)
        PostMessageA(origin.owner, WM_CANCELMODE, 0, 0);
}
