#include "command_thread.h"

namespace {

HANDLE CreateDefaultThread(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    DWORD id;
    return CreateThread(nullptr, 0, procedure, parameter, 0, &id);
}

} // namespace

std::atomic<CommandThreadStarter> StartCommandThread{ CreateDefaultThread };

bool RunDetachedThread(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    HANDLE thread = StartCommandThread.load()(procedure, parameter);
    if (!thread)
        return false;
    CloseHandle(thread);
    return true;
}
