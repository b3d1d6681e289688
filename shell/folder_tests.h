// The two tests that decide whether a menu entry gets a submenu: does its
// popup need a parent-folder entry, and does its folder hold anything the
// popup would show. Both may run on population workers while the menu thread
// changes the cascade; they give up when `level` is aborted.
#pragma once

#include "../base/menu_records.h"
#include "../base/module_state.h"
#include <windows.h>
#include <shlobj.h>

// True when the two absolute lists name the same item (DesktopFolder's
// CompareIDs); null lists are never the same.
bool SameIdList(LPCITEMIDLIST first, LPCITEMIDLIST second);

// True when `folder` is listed by an open level of the cascade, the one being
// filled included: levels 1 to one below the current entry's (the root level
// stands for the clicked item and is left out). It reads other levels, which
// only the menu thread aborts and whose workers free them once aborted, so it
// runs on the menu thread; a worker asks the menu thread for the answer. An
// aborted `level` ends the search with false.
bool FolderOnScreen(LPCITEMIDLIST folder, MenuLevel* level);

// Answers FolderOnScreen on the caller's thread, or asks the thread that may.
using OpenFolderTest = bool (*)(LPCITEMIDLIST folder, MenuLevel* level);

// True when the parent folder of the absolute `list` (an entry's target) is
// to be offered in its popup: IncludeParent is on, the entry has a parent,
// and that parent is neither the folder `level` lists nor on screen in the
// open cascade, as `onScreen` tells.
bool ParentEntryWanted(LPCITEMIDLIST list, MenuLevel* level, OpenFolderTest onScreen);

// True when the folder `list` (an entry's target below `holder`, with the
// entry's `flags`; absolute below DesktopFolder) holds a child the item
// filter lets through, any child at all outside the file system, or when
// `flags` already hold HasSubmenu. False when `level` is aborted meanwhile.
bool HasDisplayableChildren(LPCITEMIDLIST list, UINT32 flags, MenuLevel* level, IShellFolder* holder = DesktopFolder);
