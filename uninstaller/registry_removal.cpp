#include "registry_removal.h"
#include "../base/registry_names.h"

#include <windows.h>

namespace {

// RegDeleteKeyA on Windows NT removes only keys without subkeys, so each key
// comes after the keys below it.
struct KeyRemoval {
    HKEY root;
    const char* path;
};

const KeyRemoval HandlerAndSettingsKeys[] = {
    { HKEY_CLASSES_ROOT, FolderHandlerKey },
    { HKEY_CLASSES_ROOT, AllFilesHandlerKey },
    { HKEY_CLASSES_ROOT, ServerKey },
    { HKEY_CLASSES_ROOT, ClassKey },
    { HKEY_CURRENT_USER, SettingsKey },
};


void RemoveValue(HKEY root, const char* path, const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

} // namespace

void RemoveRegistration()
{
    for (const KeyRemoval& removal : HandlerAndSettingsKeys)
        RegDeleteKeyA(removal.root, removal.path);
    RemoveValue(HKEY_CURRENT_USER, RunKey, SnugbarValue);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, InstalledProgramKey);
    // last, once nothing of the class is left for the NT shell to approve
    RemoveValue(HKEY_LOCAL_MACHINE, ApprovedKey, TreelaceClassIdText);
}
