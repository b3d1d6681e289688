#include "registry_removal.h"

#include <windows.h>

namespace {

// RegDeleteKeyA on Windows NT removes only keys without subkeys, so each key
// comes after the keys below it.
struct KeyRemoval {
    HKEY root;
    const char* path;
};

const KeyRemoval HandlerAndSettingsKeys[] = {
    { HKEY_CLASSES_ROOT, "Folder\\shellex\\ContextMenuHandlers\\Treelace" },
    { HKEY_CLASSES_ROOT, "*\\shellex\\ContextMenuHandlers\\Treelace" },
    { HKEY_CLASSES_ROOT, "CLSID\\{3d9a61c4-7be2-4f58-8c0d-15e6a92b47f0}\\InProcServer32" },
    { HKEY_CLASSES_ROOT, "CLSID\\{3d9a61c4-7be2-4f58-8c0d-15e6a92b47f0}" },
    { HKEY_CURRENT_USER, "Software\\Marrowby\\Treelace" },
};

constexpr char RunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char LogonValue[] = "Snugbar";
constexpr char InstalledProgramKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Treelace";

void RemoveLogonEntry()
{
    HKEY run;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, RunKey, 0, KEY_ALL_ACCESS, &run) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(run, LogonValue);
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
