// Starting the short-lived threads of the item commands.
#pragma once

#include <windows.h>
#include <atomic>

using CommandThreadStarter = HANDLE (*)(LPTHREAD_START_ROUTINE procedure, void* parameter);

// The way command threads are started: CreateThread with the default stack
// size. Tests put a failing starter here to reach the paths of a thread that
// cannot be started.
extern std::atomic<CommandThreadStarter> StartCommandThread;

// Starts `procedure` and closes its handle at once; false when no thread ran.
bool RunDetachedThread(LPTHREAD_START_ROUTINE procedure, void* parameter);
