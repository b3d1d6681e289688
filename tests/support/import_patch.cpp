/*
 * Swaps a function in the import table of the running executable and puts it back at the end of
 * the object's life. The constructor looks up the function's address, compares the bound import
 * slots with it and remembers those it rewrote; the destructor restores just these. Calls made
 * from other modules are not redirected.
 */
#include "tests/support/import_patch.h"

namespace {

bool WriteSlot(void** slot, void* value)
{
    DWORD protection;
    // Import slots may lie in read-only pages, so the page is opened for the write and its former
    // protection put back.
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection))
        return false;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

} // namespace

ImportPatch::ImportPatch(const char* module, const char* function, void* replacement)
{
    original = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), function));
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto* descriptor = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
    // The table ends at a descriptor without a name. If the function was not found, `original` is
    // null, the walk is skipped and Installed stays false.
    for (; original && descriptor->Name; ++descriptor) {
        auto* slot = reinterpret_cast<void**>(base + descriptor->FirstThunk);
        for (; *slot; ++slot)
            if (*slot == original && WriteSlot(slot, replacement))
                slots.push_back(slot);
    }
}

ImportPatch::~ImportPatch()
{
    for (void** slot : slots)
        WriteSlot(slot, original);
}
