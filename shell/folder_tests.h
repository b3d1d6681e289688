// The two tests that decide whether a menu entry gets a submenu: does its
// popup need a parent-folder entry, and does its folder hold anything the
// popup would show. Both may run on population workers while the menu thread
// changes the cascade; they give up when `level` is aborted.
#pragma once

#include "../base/menu_records.h"
#include <windows.h>
#include <shlobj.h>

// True when the two absolute lists name the same item (DesktopFolder's
// CompareIDs); null lists are never the same.
bool SameIdList(LPCITEMIDLIST first, LPCITEMIDLIST second);

// True when the parent folder of the absolute `list` (an entry's target) is
// to be offered in its popup: IncludeParent is on, the entry has a parent,
// and that parent is neither the folder `level` lists nor on screen in the
// open cascade. An aborted level ends the search with true.
bool ParentEntryWanted(LPCITEMIDLIST list, MenuLevel* level);

// True when the folder `list` (an entry's target, with the entry's `flags`)
// holds a child the item filter lets through, any child at all outside the
// file system, or when `flags` already hold HasSubmenu. False when `level`
// is aborted meanwhile.
bool HasDisplayableChildren(LPCITEMIDLIST list, UINT32 flags, MenuLevel* level);
