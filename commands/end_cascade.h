// Ending the cascade from a command's worker thread.
#pragma once

#include <windows.h>

// Makes `window`, a window of the calling thread that is never shown, the
// foreground window: the menu owner loses the foreground, which ends menu
// tracking on Windows.
void TakeForeground(HWND window);

// The cascade a command came from: its owner window and its menu session.
struct CascadeOrigin {
    HWND owner;
    UINT32 session;
};
// On the menu thread, or while it waits for the caller.
CascadeOrigin CurrentCascade();

// Asks the menu loop of the cascade's owner to end, in the documented way: a
// foreground change alone does not end tracking everywhere (Wine keeps the
// menu open). Nothing is posted once that cascade has ended.
void EndCascade(const CascadeOrigin& origin);
