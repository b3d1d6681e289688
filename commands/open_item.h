// Opening the current cascade entry through the shell, or the options dialog
// for the Treelace entry itself.
#pragma once

#include "end_cascade.h"
#include "../menus/menu_model.h"

#include <windows.h>
#include <shlobj.h>
#include <atomic>

// What one open needs, copied off the menu model before the worker starts;
// the worker owns it and frees it with everything it holds.
struct OpenRequest {
    LPITEMIDLIST IdList;                    // absolute list, shell allocator
    char WorkingDirectory[ItemNameSize];    // parsing name of the entry's parent
    CascadeOrigin cascade;                  // the cascade the open ends
};

// Runs on the menu owner's thread; returns at once, the work runs on a worker.
void OpenCurrentItem();

// Thread procedure of one open; takes `request` (an OpenRequest).
DWORD WINAPI OpenItemWorker(void* request);

// Requests made and not yet freed by their workers.
extern std::atomic<int> LiveOpenRequests;
