#include "end_cascade.h"
#include "../server/module_state.h"

void TakeForeground(HWND window)
{
    if (window)
        SetForegroundWindow(window);
}

void EndCascade(HWND owner)
{
    // posted: the owner's thread may be waiting for this one
    if (owner && OwnMenuActive && MenuOwnerWindow == owner)
        PostMessageA(owner, WM_CANCELMODE, 0, 0);
}
