#include "snugbar.h"
#include "run_dll_ok.h"
#include "shell_window.h"
#include "server/module_state.h"
#include "server/registry_key.h"

namespace {

constexpr DWORD PollIntervalMs = 100;

void RunUntilInstalled()
{
    HWND shell = FindShellWindow();
    DWORD shellThread = shell ? GetWindowThreadProcessId(shell, nullptr) : 0;
    RegistryKey settings(HKEY_CURRENT_USER, SnugbarSettingsKey);
    if (!shellThread || !settings)
        return;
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
