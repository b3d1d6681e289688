// The worker's second pass over a shown level: which entries get submenus,
// the entry under the resting pointer first.
#pragma once

#include "menu_model.h"

// False when the level was aborted meanwhile.
bool ExamineEntries(MenuLevel* level);

// On the level's worker: gives `record` of `level` the submenu flags it earns
// (HasSubmenu, with ShowParentEntry when its popup is to offer the parent).
void DecideSubmenu(MenuItem& record, MenuLevel* level);

// Drive type of an entry's target when it is a file-system ancestor, else 0.
UINT DriveTypeOf(const MenuItem& record);
// Drive type of a folder's absolute list (its parsing name), 0 when unknown.
UINT DriveTypeOfList(LPCITEMIDLIST list);
