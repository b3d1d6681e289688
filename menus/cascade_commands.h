// The commands a click in the cascade is handed to. They sit above the
// cascade, so the library fills this table when it starts; an empty slot
// makes the click do nothing.
#pragma once

#include <windows.h>
#include <shlobj.h>

struct CascadeCommandTable {
    void (*openCurrentItem)();
    // `at` null: the menu opens at the pointer
    bool (*showItemMenu)(LPCITEMIDLIST list, const POINT* at);
};
extern CascadeCommandTable CascadeCommands;
