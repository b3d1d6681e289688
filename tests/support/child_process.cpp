/*
 * Runs one child program at a time through a PROCESS_INFORMATION that is the object's whole
 * process state. A null process handle there means there is no child, which is what WaitToEnd,
 * Running, ExitCode and End test before they touch it. Start fills it and End clears it. The two
 * free functions build on this with a local ChildProcess, whose destructor closes the handles on
 * each way out.
 */
#include "child_process.h"

#include <gtest/gtest.h>

#include <vector>

bool ChildProcess::Start(const std::string& commandLine, HANDLE token, bool inheritHandles, HANDLE job)
{
    // An object can be started again: a child left from an earlier Start is ended and its handles
    // closed before they are overwritten.
    End();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // CreateProcess may write into the command line
    std::vector<char> line(commandLine.begin(), commandLine.end());
    // The vector was filled from the string's characters without a terminator, which CreateProcess
    // needs.
    line.push_back(0);
    DWORD flags = job ? CREATE_SUSPENDED : 0;
    BOOL started = token ? CreateProcessAsUserA(token, nullptr, line.data(), nullptr, nullptr, inheritHandles, flags,
                                                nullptr, nullptr, &startup, &process)
                         : CreateProcessA(nullptr, line.data(), nullptr, nullptr, inheritHandles, flags, nullptr,
                                          nullptr, &startup, &process);
    if (!started) {
        startError = GetLastError();
        process = {};
        return false;
    }
    if (job && !AssignProcessToJobObject(job, process.hProcess)) {
        // The error is read before End, whose own calls can replace it. The child is still
        // suspended, so End finds it running and terminates it.
        startError = GetLastError();
        End();
        return false;
    }
    if (job)
        ResumeThread(process.hThread);
    return true;
}

bool ChildProcess::WaitToEnd(DWORD timeoutMs)
{
    if (!process.hProcess)
        return false;
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        return true;
    TerminateProcess(process.hProcess, ERROR_TIMEOUT);
    // TerminateProcess returns before the process is gone; after this wait ExitCode no longer
    // reads STILL_ACTIVE.
    WaitForSingleObject(process.hProcess, INFINITE);
    return false;
}

bool ChildProcess::Running() const
{
    return process.hProcess && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT;
}

DWORD ChildProcess::ExitCode() const
{
    DWORD code = STILL_ACTIVE;
    if (process.hProcess)
        GetExitCodeProcess(process.hProcess, &code);
    return code;
}

void ChildProcess::End()
{
    if (!process.hProcess)
        return;
    if (Running()) {
        TerminateProcess(process.hProcess, ERROR_TIMEOUT);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    process = {};
}

DWORD RunToEnd(const std::string& commandLine, DWORD timeoutMs)
{
    ChildProcess child;
    if (!child.Start(commandLine))
        return ~DWORD(0);
    return child.WaitToEnd(timeoutMs) ? child.ExitCode() : DWORD(ERROR_TIMEOUT);
}

DWORD RunCurrentTestInFreshCopy(const char* variable, DWORD timeoutMs)
{
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, sizeof program);
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string command = std::string("\"") + program + "\" --gtest_filter=" + test->test_suite_name() + "."
        + test->name();
    // The child gets a copy of this environment when it is created, so the variable can be removed
    // right after Start, and programs started later do not see it.
    SetEnvironmentVariableA(variable, "1");
    ChildProcess child;
    // inherited handles: the child's output joins this program's
    bool started = child.Start(command, nullptr, true);
    SetEnvironmentVariableA(variable, nullptr);
    if (!started) {
        ADD_FAILURE() << command << " error " << child.startError;
        return ~DWORD(0);
    }
    return child.WaitToEnd(timeoutMs) ? child.ExitCode() : DWORD(ERROR_TIMEOUT);
}
