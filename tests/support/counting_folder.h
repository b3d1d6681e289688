// A shell folder that passes every call to a real one and counts the calls
// that cost: which shell calls a test's code makes, not how long they take.
// Folders bound through it are counted too, into the same counts.
#pragma once

#include <windows.h>
#include <shlobj.h>

struct FolderCallCounts {
    int binds = 0;          // BindToObject
    int enumerations = 0;   // EnumObjects
    int names = 0;          // GetDisplayNameOf
    int attributes = 0;     // GetAttributesOf
};

// A counting folder around `real` (which gains a reference), or null when
// `real` is null. The caller releases it; `counts` must outlive it and every
// folder bound through it.
IShellFolder* CountingFolder(IShellFolder* real, FolderCallCounts& counts);
