// Status bar fitting ("Snugbar") in the shell's process.
#pragma once

#include <windows.h>

// Last step of the process attach: starts the installer thread when this is
// the shell's process and fitting is on.
void StartStatusBarFitting();

// Thread procedure: gives the status bar class FittingStatusBarProc, fits the
// bars of the folder windows that exist already and reports through "RunDLLOK".
// Ends at once when this process has it installed already.
DWORD WINAPI StatusBarInstaller(LPVOID);

// EnumWindows callback: fits the status bar of a folder window of this process.
BOOL CALLBACK SubclassCabinetStatusBar(HWND window, LPARAM);
