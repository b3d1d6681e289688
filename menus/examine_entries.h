// The worker's second pass over a shown level: which entries get submenus,
// the entry under the resting pointer first.
#pragma once

#include "menu_model.h"
#include "../base/module_state.h"

// False when the level was aborted meanwhile.
bool ExamineEntries(MenuLevel* level);

// On the level's worker: gives `record` of `level` the submenu flags it earns
// (HasSubmenu, with ShowParentEntry when its popup is to offer the parent).
// A caller deciding many entries on one thread may lend `levelFolder`, the
// level's folder bound on that thread; the decision is the same without it.
void DecideSubmenu(MenuItem& record, MenuLevel* level, IShellFolder* levelFolder = nullptr);

// Removable and network drives are never read to decide their submenus: a
// medium would spin up, a server might not answer.
bool DriveNotToBeRead(UINT driveType);
// Drive type of an entry's target when it is a file-system ancestor, else 0;
// `relative`, when given, is the target below `holder`.
UINT DriveTypeOf(const MenuItem& record, IShellFolder* holder = nullptr, LPCITEMIDLIST relative = nullptr);
// Drive type of a folder's list below `holder` (its parsing name), 0 when
// unknown; an absolute list below DesktopFolder.
UINT DriveTypeOfList(LPCITEMIDLIST list, IShellFolder* holder = DesktopFolder);
