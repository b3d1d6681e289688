/*
 * Moves registry values in and out as raw bytes, without checking them against their type.
 * SavedValue queries the value when it is made, and its destructor stores those bytes again or
 * deletes the value.
 */
#include "registry_values.h"
#include "wine_support.h"

Bytes TextBytes(const std::string& text, bool terminated)
{
    Bytes bytes(text.begin(), text.end());
    if (terminated)
        bytes.push_back(0);
    return bytes;
}

Bytes NumberBytes(uint32_t value, size_t size)
{
    Bytes bytes(size, 0xFF);
    // NumberBytes(0x1234, 2) gives 34 12, and a size of 6 gives 34 12 00 00 FF FF.
    for (size_t i = 0; i < size && i < sizeof value; ++i)
        bytes[i] = BYTE(value >> (8 * i));
    return bytes;
}

StoredValue QueryRegistryValue(HKEY root, const char* path, const char* name)
{
    StoredValue value;
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return value;
    DWORD size = 0;
    // Without a buffer the call yields only type and size, which the second call needs.
    if (RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        value.exists = RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size) == ERROR_SUCCESS;
        value.data.resize(size);
    }
    RegCloseKey(key);
    return value;
}

bool StoreRegistryValue(HKEY root, const char* path, const char* name, DWORD type, const Bytes& data)
{
    HKEY key;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    bool written = RegSetValueExA(key, name, 0, type, data.data(), DWORD(data.size())) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

// Path and name are kept as pointers, so both strings have to outlive the object.
SavedValue::SavedValue(HKEY root, const char* path, const char* name)
    : root(root), path(path), name(name), saved(QueryRegistryValue(root, path, name))
{
}

SavedValue::~SavedValue()
{
    if (saved.exists)
        Write(saved.type, saved.data);
    else
        Remove();
}

void SavedValue::Remove() const
{
    DeleteRegistryValue(root, path, name);
}
