// A program a test starts: waited for with a deadline, and ended by its own
// handle when the test is done with it, so that nothing it started outlives it.
#pragma once

#include <windows.h>
#include <string>

class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess() { End(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts `commandLine` (the program is its first word, quoted where it
    // holds spaces), under `token` when given, inside `job` when given (before
    // its first instruction, so that all it starts is in the job too); the
    // error is kept in `startError`.
    bool Start(const std::string& commandLine, HANDLE token = nullptr, bool inheritHandles = false,
               HANDLE job = nullptr);
    // True once the program has ended within `timeoutMs`; otherwise it is
    // ended here (exit code ERROR_TIMEOUT) and the answer is false.
    bool WaitToEnd(DWORD timeoutMs);
    bool Running() const;
    // Its exit code; STILL_ACTIVE while it runs.
    DWORD ExitCode() const;
    // Ends it now if it still runs and lets go of its handles.
    void End();

    HANDLE Handle() const { return process.hProcess; }
    DWORD Id() const { return process.dwProcessId; }
    DWORD ThreadId() const { return process.dwThreadId; }

    DWORD startError = 0;

private:
    PROCESS_INFORMATION process = {};
};

// Runs `commandLine` to its end within `timeoutMs`: its exit code, ERROR_TIMEOUT
// when it had to be ended, or ~0 when it could not start.
DWORD RunToEnd(const std::string& commandLine, DWORD timeoutMs);

// Runs the test under way once more, alone, in a fresh copy of this program
// whose environment has `variable` set and whose output joins this one's: its
// exit code, ERROR_TIMEOUT when it had to be ended after `timeoutMs`, or ~0
// when it could not start (reported as a failure here).
DWORD RunCurrentTestInFreshCopy(const char* variable, DWORD timeoutMs);
