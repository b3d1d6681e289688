#include "item_context_menu.h"

bool ShowItemContextMenu(LPCITEMIDLIST) { return true; }
