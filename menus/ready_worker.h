// A thread kept ready for the next popup's population worker. Under Wine a
// thread that has just started lists a folder up to three times as slowly as
// one that has waited 50 ms or more before it was woken (the benchmark's
// --profile), so the popup is not filled on a thread started for it: one is
// started when the menu goes idle and as soon as the last was taken, and
// runs the next popup's worker.
#pragma once

#include <windows.h>

// How long a ready thread waits for work before it ends: a running thread
// keeps the library loaded.
constexpr DWORD ReadyWorkerIdleMs = 5000;

// Runs `procedure` on the ready thread, or on a new one when none is ready,
// and while a menu wants one starts the next thread to be ready. The thread
// ends with the procedure. The caller closes the handle. Null when no thread
// could run it.
HANDLE StartOnReadyWorker(LPTHREAD_START_ROUTINE procedure, void* parameter);

// The menu went idle with the cascade active: a thread is started to be
// ready unless one is.
void KeepWorkerReady();

// The menu ended: the ready thread ends, and none is started until a menu
// wants one again.
void DismissReadyWorker();

// Whether a thread is ready (for the tests).
bool WorkerIsReady();
