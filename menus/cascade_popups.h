// Which menus on the host's thread are the cascade's: the Treelace entry's
// popup and the popups the cascade attached to its own entries. The owner
// window and the hooks act on these only; every other menu (a menu bar, its
// other popups, the submenus of the host's entries) stays the host's.
#pragma once

#include <windows.h>

// On the menu thread: true for the Treelace popup, for the menu of a
// published level and for the popup of any entry such a level shows.
bool IsCascadePopup(HMENU menu);

// The popup the entry named by `itemCommandId` opens (the Treelace popup for
// 0), or null.
HMENU PopupOfEntry(UINT32 itemCommandId);

// True when entry `item` of the host's menu (by position or by command
// identifier) is the Treelace entry.
bool IsTreelaceEntry(HMENU menu, UINT item, bool byPosition);
