// Running the real rundll32 with Treelace.dll,Snugbar against a process that
// plays the shell, and watching "RunDLLOK" meanwhile.
#pragma once

#include "base/registry_names.h"
#include "snugbar_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include <vector>

namespace snugbar_test {

constexpr int ShellStartupMs = 10000;
// Snugbar's own bound on its wait for the installer's acknowledgement.
constexpr DWORD SnugbarBoundMs = 30000;

// "Snugbar" in the Run key turns fitting on for every process that loads the
// library from now on; both values are put back as they were at the end.
class SnugbarRegistry : public ::testing::Environment {
public:
    void SetUp() override
    {
        hadRunValue = ReadRegistryString(HKEY_CURRENT_USER, RunKey, SnugbarValue, previousRunValue);
        HKEY key;
        RegCreateKeyExA(HKEY_CURRENT_USER, RunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        const char command[] = "RunDLL32 C:\\windows\\Treelace.dll,Snugbar";
        RegSetValueExA(key, SnugbarValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(command), sizeof command);
        RegCloseKey(key);
        WriteRunDllOk(0);
    }
    void TearDown() override
    {
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, RunKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
            if (hadRunValue)
                RegSetValueExA(key, SnugbarValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(previousRunValue.c_str()),
                               DWORD(previousRunValue.size() + 1));
            else
                RegDeleteValueA(key, SnugbarValue);
            RegCloseKey(key);
        }
        DeleteRunDllOk();
    }

private:
    bool hadRunValue = false;
    std::string previousRunValue;
};

inline std::string LibraryPath() { return BuildPath("TREELACE_DLL"); }

inline HMODULE MappedLibrary() { return GetModuleHandleA(LibraryPath().c_str()); }

// rundll32 of this program's own width: a library maps only into processes of its width.
inline void StartSnugbar(ChildProcess& rundll)
{
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, MAX_PATH);
    std::string commandLine = "\"" + std::string(system) + "\\rundll32.exe\" " + LibraryPath() + ",Snugbar";
    if (!rundll.Start(commandLine))
        ADD_FAILURE() << "could not start " << commandLine << ": error " << rundll.startError;
}

// Records every change of "RunDLLOK" while the install runs.
class RunDllOkWatcher {
public:
    RunDllOkWatcher() { thread = CreateThread(nullptr, 0, Watch, this, 0, nullptr); }
    std::vector<long> Stop()
    {
        stop = true;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return seen;
    }
    int Changes() const { return changes; }

private:
    static DWORD WINAPI Watch(void* self)
    {
        auto* watcher = static_cast<RunDllOkWatcher*>(self);
        while (!watcher->stop) {
            watcher->Look();
            Sleep(2);
        }
        // a value written during the last sleep, before Stop, is seen too
        watcher->Look();
        return 0;
    }
    void Look()
    {
        long value = ReadRunDllOk();
        if (seen.empty() || seen.back() != value) {
            changes += seen.empty() ? 0 : 1;
            seen.push_back(value);
        }
    }
    HANDLE thread = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::vector<long> seen;   // written by the watching thread until Stop has joined it
};

inline std::string DescribeSequence(const std::vector<long>& values)
{
    std::string text;
    for (long value : values)
        text += (text.empty() ? "" : " -> ") + std::to_string(value);
    return text;
}

} // namespace snugbar_test
