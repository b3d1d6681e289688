// Keys the user may read but not change, as an administrator's lock makes
// them: for the scope of a test, the linked library code's requests for more
// than reading a key are refused, as the system refuses them. One at a time.
#pragma once

#include "tests/support/import_patch.h"

#include <windows.h>

class ReadOnlyRegistry {
public:
    // With a path, only that key of HKEY_CURRENT_USER is locked; without, every key.
    explicit ReadOnlyRegistry(const char* lockedPath = nullptr);
    ~ReadOnlyRegistry();
    ReadOnlyRegistry(const ReadOnlyRegistry&) = delete;
    ReadOnlyRegistry& operator=(const ReadOnlyRegistry&) = delete;

    bool Installed() const { return create.Installed() && open.Installed(); }
    // The requests refused so far.
    int Refusals() const;

private:
    ImportPatch create;
    ImportPatch open;
};
