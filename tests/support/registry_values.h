// Registry values as the bytes the registry holds: written by hand in any
// type and size, read back, and put back as they were found.
#pragma once

#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<BYTE>;

// The text's bytes, with its terminator unless `terminated` is false.
Bytes TextBytes(const std::string& text, bool terminated = true);
// `size` bytes of `value`, least significant first; bytes past its four are 0xFF.
Bytes NumberBytes(uint32_t value, size_t size = sizeof(uint32_t));

struct StoredValue {
    bool exists = false;
    DWORD type = 0;
    Bytes data;
};

StoredValue QueryRegistryValue(HKEY root, const char* path, const char* name);
// Creates the key where it is missing; true when the value was written.
bool StoreRegistryValue(HKEY root, const char* path, const char* name, DWORD type, const Bytes& data);

// A value as it was when this was made, put back (written again, or deleted
// where there was none) when this goes.
class SavedValue {
public:
    SavedValue(HKEY root, const char* path, const char* name);
    ~SavedValue();
    SavedValue(const SavedValue&) = delete;
    SavedValue& operator=(const SavedValue&) = delete;

    void Write(DWORD type, const Bytes& data) const { StoreRegistryValue(root, path, name, type, data); }
    void Remove() const;
    const char* Name() const { return name; }

private:
    HKEY root;
    const char* path;
    const char* name;
    StoredValue saved;
};
