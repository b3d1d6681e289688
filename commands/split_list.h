// An entry's absolute list taken apart into its parent and its last identifier.
#pragma once

#include <windows.h>
#include <shlobj.h>

struct SplitList {
    LPITEMIDLIST parent = nullptr;   // absolute list of the parent (empty: the desktop)
    LPITEMIDLIST child = nullptr;    // the entry's one-identifier list below the parent

    SplitList() = default;
    ~SplitList();
    SplitList(const SplitList&) = delete;
    SplitList& operator=(const SplitList&) = delete;

    // Copies `list` and splits the copy; false, with nothing held, when the
    // allocator fails.
    bool Split(LPCITEMIDLIST list);
    // Frees both lists through the shell allocator.
    void Free();
};
