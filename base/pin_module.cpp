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

// `flags` go with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS.
HMODULE TakeModuleContaining(const void* address, DWORD flags)
{
    auto getModuleHandleEx = SystemFunction<GetModuleHandleExFunction>("kernel32.dll", "GetModuleHandleExA");
    if (getModuleHandleEx) {
        HMODULE module = nullptr;
        BOOL taken = getModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags,
                                       static_cast<LPCSTR>(address), &module);
        return taken ? module : nullptr;
    }
    HMODULE module = ModuleAt(address);
    return module ? ReferenceModuleByFileName(module) : nullptr;
}

} // namespace

bool PinModuleContaining(const void* address)
{
    return TakeModuleContaining(address, GET_MODULE_HANDLE_EX_FLAG_PIN) != nullptr;
}

HMODULE ReferenceModuleContaining(const void* address)
{
    return TakeModuleContaining(address, 0);
}

HMODULE ReferenceModuleByFileName(HMODULE module)
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(module, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return nullptr;
    // a name the code page could not hold loads another file, or none
    HMODULE loaded = LoadLibraryA(path);
    if (loaded && loaded != module) {
        FreeLibrary(loaded);
        return nullptr;
    }
    return loaded;
}

bool PinModuleByFileName(HMODULE module)
{
    return ReferenceModuleByFileName(module) != nullptr;
}
