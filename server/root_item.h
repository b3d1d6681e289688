// The clicked item as the root of the cascade: RootLevel and RootItem,
// rebuilt for every context menu.
#pragma once

#include <windows.h>
#include <shlobj.h>

// Clears the menu model and describes the item `item` (relative to the folder
// `folder`, both absolute/relative lists of a "Shell IDList Array") in
// RootLevel and RootItem, with the submenu decision for the Treelace entry.
// The Start Menu folder stands for the whole desktop.
void DescribeRoot(LPCITEMIDLIST folder, LPCITEMIDLIST item);
