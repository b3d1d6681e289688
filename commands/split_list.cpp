/*
 * Splits a private copy, so the caller's list stays whole, and frees the previous pair before each
 * new split.
 */
#include "split_list.h"
#include "../shell/shell_idlist.h"

SplitList::~SplitList() { Free(); }

bool SplitList::Split(LPCITEMIDLIST list)
{
    Free();
    parent = IdListCopy(list);
    child = parent ? IdListSplitLast(parent) : nullptr;
    if (!child)
        Free();
    return child != nullptr;
}

void SplitList::Free()
{
    FreeShellBlock(parent);
    FreeShellBlock(child);
    parent = child = nullptr;
}
