#include "pin_module.h"
#include "system_function.h"

namespace {

using GetModuleHandleExFunction = BOOL(WINAPI*)(DWORD, LPCSTR, HMODULE*);

// The allocation that holds an address inside a mapped image is the image
// itself, whose base is the module handle.
HMODULE ModuleAt(const void* address)
{
    MEMORY_BASIC_INFORMATION region = {};
    if (!VirtualQuery(address, &region, sizeof region) || region.Type != MEM_IMAGE)
        return nullptr;
    return static_cast<HMODULE>(region.AllocationBase);
}

} // namespace

bool PinModuleContaining(const void* address)
{
    auto getModuleHandleEx = SystemFunction<GetModuleHandleExFunction>("kernel32.dll", "GetModuleHandleExA");
    if (getModuleHandleEx) {
        HMODULE module = nullptr;
        return getModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                 static_cast<LPCSTR>(address), &module) != FALSE;
    }
    HMODULE module = ModuleAt(address);
    return module && PinModuleByFileName(module);
}

bool PinModuleByFileName(HMODULE module)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return false;
    return LoadLibraryA(path) == module;
}
