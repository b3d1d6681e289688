// The window procedure that every status bar of the shell's process runs once
// fitting is installed.
#pragma once

#include <windows.h>
#include <atomic>

// Written once by the installer thread, read by the status bars' threads.
// The class procedure is known before any bar can run FittingStatusBarProc.
extern std::atomic<WNDPROC> StatusBarClassProc;
extern std::atomic<UINT> SnugbarMessage;

// Fits three-part bars when part 0 gets a new text (SB_SETTEXTA or the NT
// shell's SB_SETTEXTW), on SB_SETPARTS with three parts and on SnugbarMessage.
// Every message then goes on to the bar's previous procedure (SubclassStatusBar),
// or to StatusBarClassProc for bars that got this procedure from the class.
LRESULT CALLBACK FittingStatusBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Gives an existing bar FittingStatusBarProc, keeping the procedure it had, so
// that another subclass of the bar is not cut out.
void SubclassStatusBar(HWND bar);
