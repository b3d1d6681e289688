// Dispatching what waits in the calling thread's queue.
#pragma once

// Dispatches every queued message of the calling thread and returns when the
// queue is empty.
void PumpMessages();
