// Points every import slot of this program that holds a system function at a
// stand-in, for the scope of a test. The library's code is linked into this
// program, so its calls go through these slots.
#pragma once

#include <windows.h>
#include <vector>

class ImportPatch {
public:
    ImportPatch(const char* module, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Installed() const { return !slots.empty(); }
    void* Original() const { return original; }

private:
    void* original = nullptr;
    std::vector<void**> slots;
};
