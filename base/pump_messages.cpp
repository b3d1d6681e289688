/*
 * Empties the calling thread's message queue and builds a bounded wait on top of that.
 */
#include "pump_messages.h"

void PumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

DWORD PumpThenWait(HANDLE handle, DWORD timeoutMs)
{
    // Messages already seen but left queued would not wake the wait below, so the queue is emptied
    // first.
    PumpMessages();
    return MsgWaitForMultipleObjects(handle ? 1 : 0, handle ? &handle : nullptr, FALSE, timeoutMs, AnyMessageWake);
}

bool WaitPumping(HANDLE handle, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    DWORD left = timeoutMs;
    for (;;) {
        DWORD result = PumpThenWait(handle, left);
        // with a handle its index comes before that of the messages
        if (handle && result == WAIT_OBJECT_0)
            return true;
        if (result == WAIT_TIMEOUT || result == WAIT_FAILED)
            return false;
        if (timeoutMs != INFINITE) {
            // Unsigned subtraction survives the tick count's wrap: from 0xFFFFFFF0 to 0x10 gives
            // 32 ms.
            DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs)
                return false;
            left = timeoutMs - elapsed;
        }
    }
}
