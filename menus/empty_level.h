// A level that lists nothing loses its popup: the parent entry is left without
// an arrow. The popup is taken away only while the menu does not show it (the
// menu manager cannot close a shown popup whose entry no longer holds it).
#pragma once

#include "menu_model.h"

// True while a menu window of this thread shows `popup`.
bool PopupShown(HMENU popup);

// On the menu thread: takes the popups of published empty levels that wait for
// it and are not on screen from their parent entries; `opening` (a popup about
// to be shown) keeps its entry.
void DetachHiddenEmptyLevels(HMENU opening = nullptr);
