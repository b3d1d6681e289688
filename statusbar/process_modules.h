// Whether a library file is loaded in another process.
#pragma once

#include <windows.h>

enum class ModulePresence { Loaded, NotLoaded, Unknown };

// Lists the modules of `processId` through the Toolhelp functions, looked up
// when needed: Windows NT 4.0 has none, and a process may refuse the listing.
// Unknown then. `path` is compared as a whole file name, ignoring case.
ModulePresence ModuleLoadedIn(DWORD processId, const char* path);
