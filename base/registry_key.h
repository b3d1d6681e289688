// A registry key that closes itself.
#pragma once

#include <windows.h>

class RegistryKey {
public:
    enum Mode { CreateAlways, OpenExisting };

    // Create mode uses the class string "Treelace", non-volatile, full access.
    RegistryKey(HKEY root, const char* path, Mode mode = CreateAlways)
    {
        LONG status = mode == CreateAlways
            ? RegCreateKeyExA(root, path, 0, const_cast<char*>("Treelace"), REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr)
            : RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key);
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
