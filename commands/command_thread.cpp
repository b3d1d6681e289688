/*
 * Starts a command's thread through a replaceable starter and drops the handle, which leaves the
 * thread running.
 */
#include "command_thread.h"
#include "../base/module_thread.h"

std::atomic<CommandThreadStarter> StartCommandThread{ CreateModuleThread };

bool RunDetachedThread(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    HANDLE thread = StartCommandThread.load()(procedure, parameter);
    if (!thread)
        return false;
    CloseHandle(thread);
    return true;
}
