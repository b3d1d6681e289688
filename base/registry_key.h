// A registry key that closes itself.
#pragma once

#include <windows.h>

class RegistryKey {
public:
    enum Mode { CreateAlways, CreateToRead, OpenExisting };

    // The create modes use the class string "Treelace", non-volatile. A key
    // only read asks for no more than reading: one the user may read but not
    // change (a Run key an administrator locked) opens all the same, where
    // full access would be refused.
    RegistryKey(HKEY root, const char* path, Mode mode = CreateAlways)
    {
        LONG status = mode == OpenExisting
            ? RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key)
            : RegCreateKeyExA(root, path, 0, const_cast<char*>("Treelace"), REG_OPTION_NON_VOLATILE,
                              mode == CreateToRead ? KEY_READ : KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (status != ERROR_SUCCESS)
            key = nullptr;
    }
    ~RegistryKey()
    {
        if (key)
            RegCloseKey(key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    explicit operator bool() const { return key != nullptr; }
    operator HKEY() const { return key; }

private:
    HKEY key = nullptr;
};

// Deletes the key (on Windows NT one without subkeys). True also when there
// was no such key: what is not there is removed already.
inline bool DeleteRegistryKey(HKEY root, const char* path)
{
    LONG status = RegDeleteKeyA(root, path);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}
