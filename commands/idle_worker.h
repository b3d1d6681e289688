// A worker thread that, done with its request, waits a while for the next one
// of its kind: a run of requests shares the thread and what it set up (an OLE
// apartment) instead of setting it up again for each.
#pragma once

#include <windows.h>
#include <atomic>

class IdleWorkerSlot {
public:
    // On the requesting thread: hands `request` to the worker that waits in
    // the slot; false when none waits, and the request is still the caller's.
    // One request at a time: the next one only once a worker has taken it.
    bool Hand(void* request);
    // On a worker done with its request: waits up to `idleMs` for the next
    // one, dispatching the thread's messages meanwhile (an apartment's
    // windows, the OLE clipboard's). Null when none came or another worker
    // already waits; the worker then ends. Once the slot has been taken the
    // worker waits for the request however long that takes.
    void* WaitForNext(DWORD idleMs);
    // The thread that waits in the slot, 0 when none does.
    DWORD Waiting() const { return waiting; }

private:
    std::atomic<DWORD> waiting{ 0 };
    // Given by the thread that took the slot to the worker that was waiting.
    std::atomic<void*> handed{ nullptr };
};
