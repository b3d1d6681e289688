// Starting the short-lived threads of the item commands.
#pragma once

#include <windows.h>
#include <atomic>

using CommandThreadStarter = HANDLE (*)(LPTHREAD_START_ROUTINE procedure, void* parameter);

// The way command threads are started: CreateModuleThread, so that each
// keeps the library loaded while it runs (the threads outlive the handler
// and the menu, and the host may free the library meanwhile). Tests put a failing starter here to reach the paths of a thread that
// cannot be started.
extern std::atomic<CommandThreadStarter> StartCommandThread;

// Starts `procedure` and closes its handle at once; false when no thread ran.
bool RunDetachedThread(LPTHREAD_START_ROUTINE procedure, void* parameter);
