/*
 * Installs a process-wide filter for unhandled exceptions during static initialisation, so linking
 * the file is enough.
 */
#include "tests/support/crash_exit.h"

#include <cstdio>

namespace {

LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* exception)
{
    std::fprintf(stderr, "crashed: exception 0x%08lx at %p\n",
                 static_cast<unsigned long>(exception->ExceptionRecord->ExceptionCode),
                 exception->ExceptionRecord->ExceptionAddress);
    // TerminateProcess does not flush stdio buffers.
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), CrashExitCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

const bool CrashesEndTheProgram = (SetUnhandledExceptionFilter(EndOnCrash), true);

} // namespace
