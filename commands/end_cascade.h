// Ending the cascade from a command's worker thread.
#pragma once

#include <windows.h>

// Makes `window`, a window of the calling thread that is never shown, the
// foreground window: the menu owner loses the foreground, which ends menu
// tracking on Windows.
void TakeForeground(HWND window);

// Asks the menu loop of `owner` to end, in the documented way: a foreground
// change alone does not end tracking everywhere (Wine keeps the menu open).
// Nothing is posted once the cascade has ended or another menu owns it.
void EndCascade(HWND owner);
