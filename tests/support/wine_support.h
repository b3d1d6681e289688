// Helpers for the tests that run inside Wine: where the built binaries are,
// fixtures on the Wine drive, waiting with a deadline, the registry, threads,
// screenshots.
#pragma once

#include <windows.h>
#include <functional>
#include <string>

// Windows path (Z:\...) of a build product named by an environment variable
// that ctest sets (TREELACE_DLL, TREELACE_UNINST, TREELACE_HOST, TREELACE_BUILD).
std::string BuildPath(const char* variable);

// Loads the built Treelace.dll (the real library, as the shell would).
HMODULE LoadTreelace();
// Calls the built library's DllRegisterServer or DllUnregisterServer (`entry`)
// and frees the library again; true when it answered S_OK.
bool LibraryRegistration(const char* entry);

// Polls `condition` while pumping this thread's messages; false on timeout.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs, DWORD stepMs = 10);
void PumpThreadMessages();

// Number of threads of this process (Toolhelp snapshot).
int ThreadCountOfProcess(DWORD processId = GetCurrentProcessId());

// Deletes a registry key with everything below it; true when it is gone.
bool DeleteRegistryTree(HKEY root, const char* path);
bool ReadRegistryString(HKEY root, const char* path, const char* name, std::string& value);
bool RegistryKeyExists(HKEY root, const char* path);
// Deletes one value; nothing happens when the key or the value is absent.
void DeleteRegistryValue(HKEY root, const char* path, const char* name);

// A fresh, empty folder C:\treelace-tests\<name> (removed first if present).
std::string FreshFixtureFolder(const std::string& name);
void WriteFile(const std::string& path, const std::string& contents = "x");
// The file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
void RemoveTree(const std::string& path);

// Saves the screen (the Wine desktop) as a BMP under the build tree's
// screenshots folder and returns its Windows path.
std::string SaveScreenshot(const std::string& name);

// "(left,top)-(right,bottom)", for the messages of failed checks.
std::string RectText(const RECT& rect);

// Ends the process with a message when a test hangs past `seconds`.
void StartWatchdog(int seconds);

// For tests of internal operations: runs the library's start-up on the code
// linked into the test program (module instance = the test program, which
// carries the library's resources). Safe to call more than once.
void AttachLibraryCode();

// CoInitialize for the scope of a test.
class ComScope {
public:
    ComScope() { CoInitialize(nullptr); }
    ~ComScope() { CoUninitialize(); }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
};

// A typed pointer to a function that `module` exports.
template <class Function>
Function ExportOf(HMODULE module, const char* name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
