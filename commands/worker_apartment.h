// COM for the lifetime of a command worker: the shell's handlers that open
// items and fill context menus are COM objects, and Cut, Copy and Paste go
// through the OLE clipboard.
#pragma once

#include <windows.h>

class WorkerApartment {
public:
    enum Kind { Com, Ole };
    explicit WorkerApartment(Kind kind);
    // With OLE, renders the clipboard first (RenderOwnClipboard).
    ~WorkerApartment();
    // With OLE, when this thread's data object is on the clipboard, renders it
    // there and lets the object go, so that what a Copy put there outlives
    // the thread.
    void RenderOwnClipboard();
    WorkerApartment(const WorkerApartment&) = delete;
    WorkerApartment& operator=(const WorkerApartment&) = delete;

private:
    Kind kind;
    bool initialised;
};
