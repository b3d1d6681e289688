// Identifier-list operations on the shell's own types, with every block taken
// from and given back to the shell allocator.
#pragma once

#include "idlist.h"
#include <windows.h>
#include <shlobj.h>

IdListAllocator& ShellListAllocator();

inline LPITEMIDLIST IdListCopy(LPCITEMIDLIST list)
{
    return static_cast<LPITEMIDLIST>(IdListCopy(ShellListAllocator(), list));
}
inline LPITEMIDLIST IdListConcat(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    return static_cast<LPITEMIDLIST>(IdListConcat(ShellListAllocator(), first, second));
}
inline LPITEMIDLIST IdListSplitLast(LPITEMIDLIST list)
{
    return static_cast<LPITEMIDLIST>(IdListSplitLast(ShellListAllocator(), list));
}
inline LPCITEMIDLIST IdListChildOf(LPCITEMIDLIST parent, LPCITEMIDLIST list)
{
    return static_cast<LPCITEMIDLIST>(IdListChildOf(static_cast<const void*>(parent), static_cast<const void*>(list)));
}
// Frees a list (or any block) through the shell allocator; null is allowed.
void FreeShellBlock(void* block);
