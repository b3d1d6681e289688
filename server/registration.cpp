// Self-registration: the class with its in-process server, the handler entry
// for folders, and the one for all files as the stored settings ask for it, so
// that the options shown right after setup are what is installed.
#include "../base/class_ids.h"
#include "../base/module_state.h"
#include "../base/registry_key.h"
#include "../base/registry_names.h"
#include "../settings/settings.h"

#include <cstring>
#include <olectl.h>

namespace {


bool SetString(HKEY root, const char* path, const char* name, const char* value)
{
    RegistryKey key(root, path);
    return key && RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 DWORD(std::strlen(value) + 1)) == ERROR_SUCCESS;
}

} // namespace

STDAPI DllRegisterServer()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(ModuleInstance, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return SELFREG_E_CLASS;
    bool ok = SetString(HKEY_CLASSES_ROOT, ClassKey, nullptr, "Treelace")
        && SetString(HKEY_CLASSES_ROOT, ServerKey, nullptr, path)
        && SetString(HKEY_CLASSES_ROOT, ServerKey, ThreadingModelValue, "Apartment")
        && SetString(HKEY_CLASSES_ROOT, FolderHandlerKey, nullptr, TreelaceClassIdText)
        && ApplyAllFilesHandler(Settings());
    if (!ok)
        return SELFREG_E_CLASS;
    if (IsNT)
        SetString(HKEY_LOCAL_MACHINE, ApprovedKey, TreelaceClassIdText, "Treelace");
    return S_OK;
}

// Everything that can go goes; a key or value left in place fails the call,
// so that regsvr32 or a setup program does not report a removal.
STDAPI DllUnregisterServer()
{
    bool removed = DeleteRegistryKey(HKEY_CLASSES_ROOT, FolderHandlerKey);
    removed = RemoveAllFilesHandler() && removed;
    removed = DeleteRegistryKey(HKEY_CLASSES_ROOT, ServerKey) && removed;
    removed = DeleteRegistryKey(HKEY_CLASSES_ROOT, ClassKey) && removed;
    if (IsNT) {
        RegistryKey approved(HKEY_LOCAL_MACHINE, ApprovedKey, RegistryKey::OpenExisting);
        if (approved) {
            LONG status = RegDeleteValueA(approved, TreelaceClassIdText);
            removed = (status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND) && removed;
        }
    }
    return removed ? S_OK : SELFREG_E_CLASS;
}
