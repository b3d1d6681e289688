/*
 * Walks a Toolhelp snapshot of a process until a module's path matches or the list ends. A failure
 * before the first module is read gives Unknown rather than NotLoaded.
 */
#include "process_modules.h"
#include "base/system_function.h"

#include <tlhelp32.h>

namespace {

using SnapshotFunction = HANDLE(WINAPI*)(DWORD, DWORD);
using ModuleStepFunction = BOOL(WINAPI*)(HANDLE, LPMODULEENTRY32);

} // namespace

ModulePresence ModuleLoadedIn(DWORD processId, const char* path)
{
    // in kernel32 on Windows 95 and 2000 on; the plain names take the ANSI record
    auto snapshot = SystemFunction<SnapshotFunction>("kernel32.dll", "CreateToolhelp32Snapshot");
    auto first = SystemFunction<ModuleStepFunction>("kernel32.dll", "Module32First");
    auto next = SystemFunction<ModuleStepFunction>("kernel32.dll", "Module32Next");
    if (!snapshot || !first || !next)
        return ModulePresence::Unknown;
    // TH32CS_SNAPMODULE32 adds the 32-bit modules when a 64-bit process asks.
    HANDLE modules = snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, processId);
    if (modules == INVALID_HANDLE_VALUE)
        return ModulePresence::Unknown;
    MODULEENTRY32 module = {};
    // Module32First fails unless dwSize holds the record's size.
    module.dwSize = sizeof module;
    BOOL listed = first(modules, &module);
    // A failed first step proves nothing about the library, so NotLoaded needs at least one module
    // read.
    ModulePresence presence = listed ? ModulePresence::NotLoaded : ModulePresence::Unknown;
    for (; listed && presence != ModulePresence::Loaded; listed = next(modules, &module))
        if (lstrcmpiA(module.szExePath, path) == 0)
            presence = ModulePresence::Loaded;
    CloseHandle(modules);
    return presence;
}
