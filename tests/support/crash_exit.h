// Every Wine test program is linked with crash_exit.cpp: a fault anywhere in
// the process, on any thread, ends it at once with CrashExitCode. Left to
// Wine, a fault prints a backtrace and the process ends with 0, which ctest
// counts as a pass.
#pragma once

#include <windows.h>

constexpr UINT CrashExitCode = 4;
