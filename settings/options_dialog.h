// The options dialog, run on a thread of its own.
#pragma once

#include <windows.h>

// Thread procedure: shows the dialog, or brings the open one forward.
DWORD WINAPI OptionsWorker(void* parameter);
