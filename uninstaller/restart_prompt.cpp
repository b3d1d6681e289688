#include "restart_prompt.h"

#include "uninstaller_resources.h"
#include "uninstaller_texts.h"

#include <cstring>

namespace {

constexpr int MessageBufferBytes = 260;

// AdjustTokenPrivileges succeeds with ERROR_NOT_ALL_ASSIGNED when the token
// does not hold the privilege: that is a failure too.
bool EnableShutdownPrivilege()
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool enabled = LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &privileges.Privileges[0].Luid)
        && AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)
        && GetLastError() != ERROR_NOT_ALL_ASSIGNED;
    CloseHandle(token);
    return enabled;
}

} // namespace

void PromptRestart(HINSTANCE resources, bool windowsNT)
{
    bool mayRestart = !windowsNT || EnableShutdownPrivilege();

    char text[MessageBufferBytes] = {};
    LoadStringA(resources, RemovedTextId, text, sizeof text);
    if (!mayRestart) {
        MessageBoxA(nullptr, text, UninstallCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    size_t length = std::strlen(text);
    LoadStringA(resources, RestartQuestionId, text + length, int(sizeof text - length));
    if (MessageBoxA(nullptr, text, UninstallCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
        ExitWindowsEx(EWX_REBOOT, 0);
}
