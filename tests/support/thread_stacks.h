// For a test that finds a thread late: the stacks of every thread of this
// process, printed by Wine's debugger into the test's output, so that a hang
// seen once in many runs shows where each thread waits.
#pragma once

// Prints `why`, then a backtrace of each thread of this process.
void PrintThreadStacks(const char* why);
