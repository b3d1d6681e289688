// Functions that not every supported Windows has. Importing one would keep the
// binary from loading at all on a system without it (Windows 95, NT 4.0), so
// such a function is looked up when it is needed and the caller falls back on
// what the older systems offer.
#pragma once

#include <windows.h>

// `name` in the system module `module`, or null where the system lacks either.
// The module must be one the binary imports anyway, so that it stays mapped.
template <typename Function>
Function SystemFunction(const char* module, const char* name)
{
    HMODULE handle = GetModuleHandleA(module);
    if (!handle)
        return nullptr;
    // through the generic function type, which converts to every other
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(handle, name)));
}
