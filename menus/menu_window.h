// The menu manager's windows: which one of this thread shows a given popup.
#pragma once

#include <windows.h>

// The visible menu window of the calling thread that shows `menu`, or null.
// It is found also for a menu whose entries the library never drew (the
// host's own menu).
HWND WindowShowingMenu(HMENU menu);
