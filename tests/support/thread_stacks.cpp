/*
 * Writes a command script to a temporary file and has winedbg run it against this very process.
 * PrintThreadStacks blocks until the debugger has ended or its timeout has passed, then returns to
 * the caller; the process itself is not ended here.
 */
#include "thread_stacks.h"
#include "child_process.h"

#include <windows.h>
#include <tlhelp32.h>
#include <cstdio>
#include <string>

namespace {

constexpr DWORD DebuggerTimeoutMs = 60000;

// winedbg's commands: attach, one backtrace per thread, detach, so that the
// process goes on (and fails with its own message) once they are printed.
std::string DebuggerScript()
{
    char line[64];
    std::snprintf(line, sizeof line, "attach 0x%lx\n", GetCurrentProcessId());
    std::string script = line;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return script + "bt all\ndetach\n";
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        // A thread snapshot covers the whole system, so threads of other processes are skipped.
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        // Thread 0x24 gives "echo thread 0x24" and "bt 0x24", which puts the id above each trace.
        std::snprintf(line, sizeof line, "echo thread 0x%lx\nbt 0x%lx\n", entry.th32ThreadID, entry.th32ThreadID);
        script += line;
    }
    CloseHandle(snapshot);
    return script + "detach\n";
}

} // namespace

void PrintThreadStacks(const char* why)
{
    std::fprintf(stderr, "%s; the stacks of the threads follow\n", why);
    // The debugger writes to the same output, so text still buffered here would show up after its
    // traces.
    std::fflush(stderr);
    std::fflush(stdout);
    char folder[MAX_PATH] = "", path[MAX_PATH] = "";
    if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "stk", 0, path))
        return;
    std::string script = DebuggerScript();
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool saved = file != INVALID_HANDLE_VALUE && ::WriteFile(file, script.data(), DWORD(script.size()), &written, nullptr)
        && written == script.size();
    // The file was opened without sharing, so the debugger could not read it while this handle is
    // open.
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // inherited handles: the debugger writes into this program's output
    ChildProcess debugger;
    if (!saved || !debugger.Start("winedbg --file \"" + std::string(path) + "\"", nullptr, true))
        std::fprintf(stderr, "thread stacks: the debugger could not be started\n");
    else if (!debugger.WaitToEnd(DebuggerTimeoutMs))
        std::fprintf(stderr, "thread stacks: the debugger did not end within %lu ms\n", DebuggerTimeoutMs);
    std::fflush(stderr);
    // Only now, since the debugger reads the script while it runs.
    DeleteFileA(path);
}
