#include "snugbar.h"
#include "process_modules.h"
#include "run_dll_ok.h"
#include "shell_window.h"
#include "base/module_state.h"
#include "base/registry_key.h"
#include "base/registry_names.h"

namespace {

constexpr DWORD PollIntervalMs = 100;

// Whether this very library file is loaded in the process. False when the
// process's modules cannot be listed.
bool LoadedIn(DWORD processId)
{
    char own[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(ModuleInstance, own, sizeof own);
    if (length == 0 || length >= sizeof own)
        return false;
    return ModuleLoadedIn(processId, own) == ModulePresence::Loaded;
}

void RunUntilInstalled()
{
    HWND shell = FindShellWindow();
    DWORD shellProcess = 0;
    DWORD shellThread = shell ? GetWindowThreadProcessId(shell, &shellProcess) : 0;
    RegistryKey settings(HKEY_CURRENT_USER, SettingsKey);
    if (!shellThread || !settings)
        return;
    // Mapped there already, the library is not attached again: its installer
    // has run at that attach or never will, and waiting would never end. A
    // left-over acknowledgement is taken all the same.
    if (LoadedIn(shellProcess)) {
        WriteRunDllOk(settings, 0);
        return;
    }
    // The module's own handle: a library of the same name elsewhere on the
    // search path must not be what the shell maps.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, MappingHookProc, ModuleInstance, shellThread);
    if (!hook)
        return;
    DWORD installed = 0;
    while (!installed) {
        ReadRunDllOk(settings, installed);
        Sleep(PollIntervalMs);
    }
    WriteRunDllOk(settings, 0);
    UnhookWindowsHookEx(hook);
}

} // namespace

extern "C" void CALLBACK Snugbar(HWND, HINSTANCE, LPSTR, int)
{
    RunUntilInstalled();
    ExitProcess(0);
}

// Other hooks on the shell's thread still get their turn.
LRESULT CALLBACK MappingHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
