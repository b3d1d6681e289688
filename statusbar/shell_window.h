// The shell's desktop window, whose process is the one that gets fitting.
#pragma once

#include <windows.h>

inline HWND FindShellWindow()
{
    return FindWindowExA(nullptr, nullptr, "Progman", nullptr);
}
