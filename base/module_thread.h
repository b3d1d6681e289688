// Threads that keep this library mapped while they run its code: a host that
// frees the library meanwhile (FreeLibrary, a thread leaving COM, a file
// dialog closing) cannot unload it under them.
#pragma once

#include <windows.h>

// CreateThread with the default stack size for `procedure`. The thread holds
// a reference to the library, taken by the code's address before the thread
// exists, until its last instruction of the library's code: it ends with
// FreeLibraryAndExitThread and the procedure's exit code. Where no reference
// can be taken the thread runs without one. Null when no thread started.
HANDLE CreateModuleThread(LPTHREAD_START_ROUTINE procedure, void* parameter);
