#include "../base/module_state.h"
#include "module_attach.h"
#include "../statusbar/status_bar_fitting.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        ModuleInstance = instance;
        ModuleAttach();
        StartStatusBarFitting();
        break;
    case DLL_PROCESS_DETACH:
        // a non-null reserved argument means the process is ending
        ModuleDetach(reserved != nullptr);
        break;
    }
    return TRUE;
}

// COM never unloads the library: menu state, hooks and workers outlive the objects.
STDAPI DllCanUnloadNow()
{
    return S_FALSE;
}
