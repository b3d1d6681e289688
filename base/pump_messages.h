// Dispatching what waits in the calling thread's queue, and waiting while
// dispatching it: a thread in a single-threaded apartment owns windows (the
// apartment's own, those of the shell's folders and handlers), and a wait that
// leaves them unanswered hangs every thread that sends to them (a broadcast
// reaches all top-level windows) and every call into the apartment.
#pragma once

#include <windows.h>

// What a wait for messages wakes for: QS_ALLINPUT without QS_RAWINPUT, which
// the headers put into it and which the systems before Windows XP do not
// support (there the wait fails at once, and a loop around it spins). Nothing
// here asks for raw input.
constexpr DWORD AnyMessageWake = QS_ALLINPUT & ~QS_RAWINPUT;

// Dispatches every queued message of the calling thread and returns when the
// queue is empty.
void PumpMessages();

// Dispatches the queued messages, then waits up to `timeoutMs` for `handle`
// (none when null) or for a message to come: MsgWaitForMultipleObjects's
// answer.
DWORD PumpThenWait(HANDLE handle, DWORD timeoutMs);

// Waits until `handle` is signalled (true) or `timeoutMs` has passed (false;
// INFINITE: no bound), dispatching the thread's messages meanwhile. Without
// a handle it is a Sleep that keeps the thread's windows answering.
bool WaitPumping(HANDLE handle, DWORD timeoutMs);
