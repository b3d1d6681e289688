/*
 * Runs listings on other threads and brings their times back. ListOnNewThread starts a thread for
 * two runs and waits for its end; ReadyThread keeps one thread waiting and hands it one piece of
 * work at a time; IdleThread just holds a thread until its destructor lets it go. Results pass
 * through plain fields without a lock, so they are read only after the thread or its event has
 * been signalled. Each Begin therefore needs its wait before the next Begin.
 */
#include "thread_listings.h"
#include "bench_clock.h"
#include "menus/menu_keys.h"

#include <shlobj.h>

namespace {

// PopulateLevel's step: the pointer, the buttons and the keys looked at, then
// a wait of at most this long.
constexpr DWORD PopulationStepMs = 50;

// Lives on the stack of ListOnNewThread, which is possible because that function waits for the
// thread's end before it returns.
struct NewThreadRun {
    ListingWork work;
    void* context;
    double running;
    double listed;
    double again;
};

DWORD WINAPI ListThenEnd(void* parameter)
{
    NewThreadRun* run = static_cast<NewThreadRun*>(parameter);
    // Taken before COM is entered, so the start time covers only the thread's creation;
    // CoInitialize falls in neither figure.
    run->running = NowMs();
    CoInitialize(nullptr);
    double started = NowMs();
    run->work(run->context);
    run->listed = NowMs() - started;
    started = NowMs();
    run->work(run->context);
    run->again = NowMs() - started;
    CoUninitialize();
    return 0;
}

// The one shell call of a ready thread: the desktop's icon, which any lister
// of the namespace asks for.
void MakeOneShellCall()
{
    LPITEMIDLIST desktop = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop)) || !desktop)
        return;
    SHFILEINFOA info = {};
    SHGetFileInfoA(reinterpret_cast<LPCSTR>(desktop), 0, &info, sizeof info,
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    CoTaskMemFree(desktop);
}

// What PopulateLevel calls at each step, on the same kinds of objects.
void LookAsPopulation(MenuKeyWatch& keys, HANDLE thread)
{
    // The answers are dropped throughout; the calls are made for their cost alone.
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    POINT point;
    GetCursorPos(&point);
    GetAsyncKeyState(VK_LBUTTON);
    GetAsyncKeyState(VK_RBUTTON);
    keys.Pressed();
}

} // namespace

bool ListOnNewThread(ListingWork work, void* context, ThreadTimes& times)
{
    NewThreadRun run = { work, context, 0, 0, 0 };
    double asked = NowMs();
    DWORD id;
    HANDLE thread = CreateThread(nullptr, 0, ListThenEnd, &run, 0, &id);
    if (!thread)
        return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    times.start = run.running - asked;
    times.listing = run.listed;
    times.again = run.again;
    return true;
}

IdleThread::IdleThread()
{
    // Manual reset: once set it stays set, so a thread that reaches its wait late still gets
    // through.
    release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD id;
    if (release)
        thread = CreateThread(nullptr, 0, Wait, release, 0, &id);
}

IdleThread::~IdleThread()
{
    // The order matters: the thread is let go, then waited for, and the event is closed last
    // because the thread may still be waiting on it.
    if (release)
        SetEvent(release);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    if (release)
        CloseHandle(release);
}

DWORD WINAPI IdleThread::Wait(void* parameter)
{
    CoInitialize(nullptr);
    WaitForSingleObject(static_cast<HANDLE>(parameter), INFINITE);
    CoUninitialize();
    return 0;
}

DWORD WINAPI ReadyThread::Loop(void* parameter)
{
    ReadyThread* self = static_cast<ReadyThread*>(parameter);
    CoInitialize(nullptr);
    MakeOneShellCall();
    // This first signal means ready, not work done. Start consumes it; left over, it would let the
    // first Finish return at once.
    SetEvent(self->finished);
    for (;;) {
        WaitForSingleObject(self->wake, INFINITE);
        // Begin and Stop wake the thread through the same event, and this flag tells them apart.
        if (self->stopping)
            break;
        double started = NowMs();
        self->pending(self->pendingContext);
        // Stored before the event is set, so whoever wakes on `finished` reads this run's time.
        self->elapsed = NowMs() - started;
        SetEvent(self->finished);
    }
    CoUninitialize();
    return 0;
}

bool ReadyThread::Start(DWORD settleMs)
{
    Stop();
    wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    finished = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD id;
    stopping = false;
    thread = wake && finished ? CreateThread(nullptr, 0, Loop, this, 0, &id) : nullptr;
    if (!thread) {
        // Closes whichever event was created and sets the handles back to null.
        Stop();
        return false;
    }
    WaitForSingleObject(finished, INFINITE);
    Sleep(settleMs);
    return true;
}

void ReadyThread::Begin(ListingWork work, void* context)
{
    pending = work;
    pendingContext = context;
    SetEvent(wake);
}

double ReadyThread::Finish()
{
    WaitForSingleObject(finished, INFINITE);
    return elapsed;
}

double ReadyThread::Run(ListingWork work, void* context, bool asPopulation)
{
    MenuKeyWatch keys;
    Begin(work, context);
    if (asPopulation) {
        // The thread's handle is there so that the loop also ends if the thread does. The wait
        // itself resets `finished`, so the time is returned directly; Finish would wait for a
        // second signal.
        HANDLE handles[] = { finished, thread };
        // Looks once before the first wait: a listing of 120 ms is looked at about three times,
        // near 0, 50 and 100 ms.
        do
            LookAsPopulation(keys, thread);
        while (WaitForMultipleObjects(2, handles, FALSE, PopulationStepMs) == WAIT_TIMEOUT);
        return elapsed;
    }
    return Finish();
}

void ReadyThread::Stop()
{
    if (thread) {
        // Set before the wake, so the thread finds it when it wakes. Work already running is
        // finished first.
        stopping = true;
        SetEvent(wake);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        thread = nullptr;
    }
    if (wake)
        CloseHandle(wake);
    if (finished)
        CloseHandle(finished);
    wake = finished = nullptr;
}
