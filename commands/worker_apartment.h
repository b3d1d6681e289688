// COM for the lifetime of a command worker: the shell's handlers that open
// items and fill context menus are COM objects, and Cut, Copy and Paste go
// through the OLE clipboard.
#pragma once

#include <windows.h>

class WorkerApartment {
public:
    enum Kind { Com, Ole };
    explicit WorkerApartment(Kind kind);
    // With OLE, renders the clipboard first when this thread's data object is on it,
    // so what a Copy put there outlives the thread.
    ~WorkerApartment();
    WorkerApartment(const WorkerApartment&) = delete;
    WorkerApartment& operator=(const WorkerApartment&) = delete;

private:
    Kind kind;
    bool initialised;
};
