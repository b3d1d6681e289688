/*
 * Runs a procedure on a new thread through a small heap record that carries it, its parameter and
 * a module reference. The creator fills the record; the new thread copies and deletes it before
 * calling the procedure.
 */
#include "module_thread.h"
#include "pin_module.h"

#include <new>

namespace {

struct ModuleThreadStart {
    LPTHREAD_START_ROUTINE procedure;
    void* parameter;
    HMODULE module;
};

DWORD WINAPI ModuleThreadEntry(void* parameter)
{
    ModuleThreadStart start = *static_cast<ModuleThreadStart*>(parameter);
    delete static_cast<ModuleThreadStart*>(parameter);
    DWORD code = start.procedure(start.parameter);
    // the last reference may go here, and the code with it: nothing of ours runs after this call
    if (start.module)
        FreeLibraryAndExitThread(start.module, code);
    return code;
}

} // namespace

HANDLE CreateModuleThread(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    auto* start = new (std::nothrow) ModuleThreadStart{ procedure, parameter, nullptr };
    if (!start)
        return nullptr;
    start->module = ReferenceModuleContaining(reinterpret_cast<const void*>(&ModuleThreadEntry));
    // Kept apart from the record, which is deleted before the reference is given back.
    HMODULE module = start->module;
    DWORD id;
    HANDLE thread = CreateThread(nullptr, 0, ModuleThreadEntry, start, 0, &id);
    if (!thread) {
        // No thread took the record over, so it is still the creator's to free.
        delete start;
        if (module)
            FreeLibrary(module);
    }
    return thread;
}
