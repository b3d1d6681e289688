#include "status_bar_fitting.h"
#include "cabinet_class_name.h"
#include "fitting_status_bar_proc.h"
#include "run_dll_ok.h"
#include "shell_window.h"
#include "base/module_state.h"
#include "base/pin_module.h"
#include "base/registry_key.h"
#include "base/registry_names.h"
#include "settings/settings.h"

#include <commctrl.h>

namespace {

constexpr int ClassNameSize = 260;
constexpr char SnugbarMessageName[] = "Message_Snugbar98";
constexpr int ThrowawaySize = 10;

bool OwnedByThisProcess(HWND window)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId();
}

} // namespace

void StartStatusBarFitting()
{
    if (!Settings().StatusBarFitting)
        return;
    HWND shell = FindShellWindow();
    if (!shell || !OwnedByThisProcess(shell))
        return;
    // The library stays mapped after Snugbar has removed the hook that brought
    // it: pinned by its own address, never looked up by name.
    PinModuleContaining(reinterpret_cast<const void*>(&StartStatusBarFitting));
    HANDLE thread = CreateThread(nullptr, 0, StatusBarInstaller, nullptr, 0, nullptr);
    if (thread)
        CloseHandle(thread);
}

DWORD WINAPI StatusBarInstaller(LPVOID)
{
    if (StatusBarClassProc.load())
        return 0;
    InitCommonControls();
    // Registered before any bar runs the new procedure, which must never take
    // message 0 for it.
    SnugbarMessage = RegisterWindowMessageA(SnugbarMessageName);

    HWND throwaway = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD, 0, 0, ThrowawaySize, ThrowawaySize,
                                     GetDesktopWindow(), nullptr, ModuleInstance, nullptr);
    if (!throwaway)
        return 0;
    // Known before the class hands out the new procedure: a bar created on
    // another thread right after the switch already passes messages on.
    StatusBarClassProc = reinterpret_cast<WNDPROC>(GetClassLongPtrA(throwaway, GCLP_WNDPROC));
    SetClassLongPtrA(throwaway, GCLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FittingStatusBarProc));
    DestroyWindow(throwaway);

    EnumWindows(SubclassCabinetStatusBar, 0);

    RegistryKey settings(HKEY_CURRENT_USER, SettingsKey);
    if (settings)
        WriteRunDllOk(settings, 1);
    return 0;
}

BOOL CALLBACK SubclassCabinetStatusBar(HWND window, LPARAM)
{
    char className[ClassNameSize] = {};
    GetClassNameA(window, className, ClassNameSize);
    if (!IsCabinetClassName(className) || !OwnedByThisProcess(window))
        return TRUE;
    HWND bar = FindWindowExA(window, nullptr, STATUSCLASSNAMEA, nullptr);
    if (bar) {
        SubclassStatusBar(bar);
        PostMessageA(bar, SnugbarMessage, 0, 0);
    }
    return TRUE;
}
