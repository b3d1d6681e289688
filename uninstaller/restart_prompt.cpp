/*
 * Builds the closing message in one buffer from string resources, adding the question only when a
 * restart can be offered, and reboots on Yes.
 */
#include "restart_prompt.h"

#include "uninstaller_resources.h"
#include "uninstaller_texts.h"
#include "../base/shutdown_privilege.h"

#include <cstring>

namespace {

constexpr int MessageBufferBytes = 260;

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
    // Overwrites the first text's terminator; LoadStringA truncates to fit, so length is at most
    // 259 and the size passed at least 1.
    LoadStringA(resources, RestartQuestionId, text + length, int(sizeof text - length));
    if (MessageBoxA(nullptr, text, UninstallCaption, MB_YESNO | MB_ICONQUESTION) == IDYES)
        ExitWindowsEx(EWX_REBOOT, 0);
}
