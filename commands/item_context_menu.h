// An entry's own shell context menu, shown over a frozen image of the cascade.
#pragma once

#include <windows.h>
#include <shlobj.h>

// Runs on the menu owner's thread; `list` is the entry's absolute list, owned
// by the menu model. Returns once the worker has copied what it needs.
bool ShowItemContextMenu(LPCITEMIDLIST list);
