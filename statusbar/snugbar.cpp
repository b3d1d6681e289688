#include "snugbar.h"
#include "process_modules.h"
#include "run_dll_ok.h"
#include "shell_window.h"
#include "base/module_state.h"
#include "base/pump_messages.h"
#include "base/registry_key.h"
#include "base/registry_names.h"

namespace {

constexpr DWORD PollIntervalMs = 100;
// The shell maps the library as soon as its thread handles a sent message,
// busy logon or not. A shell that has not installed fitting by then will not
// do so for this run, and RunDLL32 must not stay behind for the whole logon.
constexpr DWORD AcknowledgementWaitMs = 30000;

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
    // Cleared before the hook can bring the library in: a 1 left by an earlier
    // load would otherwise end the wait before the shell has mapped it.
    WriteRunDllOk(settings, 0);
    // The module's own handle: a library of the same name elsewhere on the
    // search path must not be what the shell maps.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, MappingHookProc, ModuleInstance, shellThread);
    if (!hook)
        return;
    DWORD installed = 0;
    const DWORD start = GetTickCount();
    while (!installed && GetTickCount() - start < AcknowledgementWaitMs) {
        // RunDLL32's window is this thread's: a program that broadcasts with
        // SendMessage at logon waits until this thread answers
        PumpThenWait(nullptr, PollIntervalMs);
        ReadRunDllOk(settings, installed);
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
