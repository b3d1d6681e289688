#include "idle_worker.h"
#include "../base/pump_messages.h"

namespace {

// How often a worker whose slot was taken looks for the request, which the
// taker hands over right after taking it.
constexpr DWORD HandOverStepMs = 1;

} // namespace

bool IdleWorkerSlot::Hand(void* request)
{
    DWORD thread = waiting.exchange(0);
    if (!thread)
        return false;
    handed = request;
    // only a wake-up: a modal loop that the worker's messages run may drop it,
    // and the worker then finds the request at the end of its wait
    PostThreadMessageA(thread, WM_NULL, 0, 0);
    return true;
}

void* IdleWorkerSlot::WaitForNext(DWORD idleMs)
{
    DWORD self = GetCurrentThreadId();
    DWORD none = 0;
    if (!waiting.compare_exchange_strong(none, self))
        return nullptr;
    DWORD start = GetTickCount();
    PumpMessages();
    for (;;) {
        if (waiting != self) {
            if (void* request = handed.exchange(nullptr))
                return request;
            PumpThenWait(nullptr, HandOverStepMs);
            continue;
        }
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= idleMs) {
            DWORD expected = self;
            if (waiting.compare_exchange_strong(expected, 0))
                return nullptr;
            // taken just now: the request follows
            continue;
        }
        PumpThenWait(nullptr, idleMs - elapsed);
    }
}
