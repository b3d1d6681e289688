// The floor's listing run on threads in different states, to tell what the
// popup's worker pays for being a new thread from what the opening popup
// costs any thread: a thread started for it, a ready thread (COM entered and
// one shell call made beforehand), and a ready thread while another thread
// waits for it the way PopulateLevel waits for its worker.
#pragma once

#include <windows.h>

using ListingWork = void (*)(void* context);

struct ThreadTimes {
    double start = 0;     // the thread asked for to its first instruction
    double listing = 0;   // the listing itself
    double again = 0;     // the same listing once more on the same thread
};

// Starts a thread, enters COM on it and lists there twice; false when no thread started.
bool ListOnNewThread(ListingWork work, void* context, ThreadTimes& times);

// A thread that enters COM and then waits until it is let go: started while
// another thread lists, it tells whether a thread's start slows the others.
class IdleThread {
public:
    IdleThread();
    ~IdleThread();
    IdleThread(const IdleThread&) = delete;
    IdleThread& operator=(const IdleThread&) = delete;

private:
    static DWORD WINAPI Wait(void* parameter);

    HANDLE release = nullptr;
    HANDLE thread = nullptr;
};

// A thread that entered COM and made one shell call, waiting for work.
class ReadyThread {
public:
    ReadyThread() = default;
    ~ReadyThread() { Stop(); }
    ReadyThread(const ReadyThread&) = delete;
    ReadyThread& operator=(const ReadyThread&) = delete;

    // Returns once the thread is ready and `settleMs` later; false when it
    // could not be started.
    bool Start(DWORD settleMs = 0);
    // Hands `work` to the thread; Finish waits for it and gives its time.
    void Begin(ListingWork work, void* context);
    double Finish();
    // Begin and Finish, the caller meanwhile waiting as PopulateLevel waits
    // for its worker (`asPopulation`) or in one wait.
    double Run(ListingWork work, void* context, bool asPopulation);
    void Stop();

private:
    static DWORD WINAPI Loop(void* parameter);

    HANDLE thread = nullptr;
    HANDLE wake = nullptr;
    HANDLE finished = nullptr;
    ListingWork pending = nullptr;
    void* pendingContext = nullptr;
    double elapsed = 0;
    bool stopping = false;
};
