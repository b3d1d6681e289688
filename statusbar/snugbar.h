// The RunDLL32 entry that brings the library into the shell's process.
#pragma once

#include <windows.h>

// Clears "RunDLLOK" and hooks the thread of the "Progman" window, so that the
// system maps the library into the shell's process; waits a bounded time for
// "RunDLLOK", unhooks and ends the process with exit code 0. Without a shell
// window or settings key, or when the library is in the shell's process
// already (only its first mapping installs), it ends at once, hooking nothing.
// Never returns.
extern "C" void CALLBACK Snugbar(HWND owner, HINSTANCE instance, LPSTR commandLine, int show);

// Does nothing: its presence on the shell's thread is what maps the library.
LRESULT CALLBACK MappingHookProc(int code, WPARAM wParam, LPARAM lParam);
