// The window procedure that every status bar of the shell's process runs once
// fitting is installed.
#pragma once

#include <windows.h>
#include <atomic>

// Written once by the installer thread, read by the status bars' threads.
// The class procedure is known before any bar can run FittingStatusBarProc.
extern std::atomic<WNDPROC> StatusBarClassProc;
extern std::atomic<UINT> SnugbarMessage;

// Fits three-part bars when part 0 gets a new text, on SB_SETPARTS with three
// parts and on SnugbarMessage; everything else goes on to StatusBarClassProc.
LRESULT CALLBACK FittingStatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
