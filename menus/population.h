// Filling a popup of the cascade: PopulateLevel supervises, on the menu
// thread, a PopulationWorker that lists the level's folder.
#pragma once

#include "menu_model.h"

// True when the level's entries are in its menu and it may be published;
// false when the population was cut short (the pointer moved to another
// entry, a button went down, the worker failed or could not start). On false
// the level is no longer the caller's: its worker frees it, or it is freed here.
bool PopulateLevel(MenuLevel* level);

// Thread procedure; the parameter is the MenuLevel.
DWORD WINAPI PopulationWorker(void* parameter);

// Starts the worker thread; a test may put in one that fails.
using WorkerThreadStarter = HANDLE (*)(LPTHREAD_START_ROUTINE routine, void* parameter);
extern WorkerThreadStarter StartWorkerThread;
