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


void RemoveLogonEntry()
{
    HKEY run;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RunKey, 0, KEY_ALL_ACCESS, &run) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(run, SnugbarValue);
    RegCloseKey(run);
}

} // namespace

void RemoveRegistration()
{
    for (const KeyRemoval& removal : HandlerAndSettingsKeys)
        RegDeleteKeyA(removal.root, removal.path);
    RemoveLogonEntry();
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, InstalledProgramKey);
}
