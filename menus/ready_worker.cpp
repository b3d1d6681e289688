#include "ready_worker.h"
#include "../base/module_thread.h"
#include "../base/pump_messages.h"

#include <shlobj.h>
#include <atomic>
#include <new>

namespace {

struct ReadyWorker {
    HANDLE thread;   // the thread's own, closed by it on its way out
    HANDLE wake;     // work was handed over, or the thread is dismissed
    LPTHREAD_START_ROUTINE procedure;   // null: dismissed
    void* parameter;
};

// The one ready thread. Whoever takes it out of here owns the right to hand
// it work or dismiss it; the thread takes itself out to end when idle.
std::atomic<ReadyWorker*> Spare{ nullptr };
// Set while a menu wants a thread kept ready.
std::atomic<bool> Wanted{ false };

// What any lister of the namespace has done first on its thread.
void WarmUp()
{
    IShellFolder* desktop = nullptr;
    if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop)
        desktop->Release();
}

// Waits for work; false when the thread is to end (dismissed, or idle too long
// and still nobody's). The apartment's windows are answered meanwhile.
bool AwaitWork(ReadyWorker* self)
{
    if (!WaitPumping(self->wake, ReadyWorkerIdleMs)) {
        ReadyWorker* itself = self;
        if (Spare.compare_exchange_strong(itself, nullptr))
            return false;
        // taken just now: its work is on the way
        WaitPumping(self->wake, INFINITE);
    }
    return self->procedure != nullptr;
}

DWORD WINAPI ReadyLoop(void* parameter)
{
    ReadyWorker* self = static_cast<ReadyWorker*>(parameter);
    CoInitialize(nullptr);
    WarmUp();
    if (AwaitWork(self))
        self->procedure(self->parameter);
    CoUninitialize();
    CloseHandle(self->wake);
    CloseHandle(self->thread);
    delete self;
    return 0;
}

void HandOver(ReadyWorker* worker, LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    worker->parameter = parameter;
    worker->procedure = procedure;
    SetEvent(worker->wake);
}

// A thread that waits to be handed work. The record's handle is set before
// the thread can end: it ends only once handed work or dismissed, or idle
// while it is the ready one, and all of these come after this returns.
ReadyWorker* StartReadyWorker()
{
    auto* worker = new (std::nothrow) ReadyWorker{ nullptr, nullptr, nullptr, nullptr };
    if (!worker)
        return nullptr;
    worker->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = worker->wake ? CreateModuleThread(ReadyLoop, worker) : nullptr;
    if (!thread) {
        if (worker->wake)
            CloseHandle(worker->wake);
        delete worker;
        return nullptr;
    }
    worker->thread = thread;
    return worker;
}

HANDLE HandleOf(ReadyWorker* worker)
{
    HANDLE process = GetCurrentProcess();
    HANDLE handle = nullptr;
    if (!DuplicateHandle(process, worker->thread, process, &handle, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return handle;
}

// A new thread becomes the ready one, unless one is.
void StartSpare()
{
    if (Spare.load())
        return;
    // only the menu thread makes a thread the ready one
    if (ReadyWorker* fresh = StartReadyWorker())
        Spare = fresh;
}

// The thread that takes the next popup is started as soon as this one's is
// taken: the longer it has waited, the better it lists.
HANDLE Started(HANDLE handle)
{
    if (handle && Wanted)
        StartSpare();
    return handle;
}

} // namespace

HANDLE StartOnReadyWorker(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    if (ReadyWorker* spare = Spare.exchange(nullptr)) {
        if (HANDLE handle = HandleOf(spare)) {
            HandOver(spare, procedure, parameter);
            return Started(handle);
        }
        HandOver(spare, nullptr, nullptr);
    }
    // none ready: a thread of its own, which has nothing to wait for
    return Started(CreateModuleThread(procedure, parameter));
}

void KeepWorkerReady()
{
    Wanted = true;
    StartSpare();
}

void DismissReadyWorker()
{
    Wanted = false;
    if (ReadyWorker* spare = Spare.exchange(nullptr))
        HandOver(spare, nullptr, nullptr);
}

bool WorkerIsReady()
{
    return Spare.load() != nullptr;
}
