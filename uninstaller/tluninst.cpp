// TLUninst: removes the registry entries that make the shell load Treelace.
// It works on the registry alone: it never loads the library and removes no files.
#include "administrator_check.h"
#include "confirm_dialog.h"
#include "registry_removal.h"
#include "restart_prompt.h"
#include "uninstaller_texts.h"

#include <windows.h>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitRefused = 1;

static_assert(sizeof(OSVERSIONINFOA) == 148, "GetVersionExA is given the structure of 148 bytes");

bool RunningOnWindowsNT()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    bool windowsNT = RunningOnWindowsNT();
    if (windowsNT && !IsAdministrator()) {
        MessageBoxA(nullptr, NotAdministratorText, UninstallCaption, MB_OK | MB_ICONERROR);
        return ExitRefused;
    }

    switch (ShowConfirmation(instance)) {
    case IDOK:
        break;
    case ConfirmationUnavailable:
        // Without the user's confirmation nothing is removed, and a caller
        // (the list of installed programs, a script) must not read success.
        MessageBoxA(nullptr, ConfirmationFailedText, UninstallCaption, MB_OK | MB_ICONERROR);
        return ExitRefused;
    default:
        return ExitDone;
    }

    RemoveRegistration();
    PromptRestart(instance, windowsNT);
    return ExitDone;
}
