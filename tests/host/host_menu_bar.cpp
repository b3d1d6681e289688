/*
 * Puts a menu bar on a window around a File popup that the caller supplies and keeps. Attach
 * builds the other popups, links them and hands the bar to the window; Detach undoes this and does
 * nothing when no bar is attached.
 */
#include "host_menu_bar.h"

#include <initializer_list>

namespace {

struct Entry {
    UINT command;   // 0: a separator
    const char* text;
};

HMENU PopupOf(const Entry* entries, size_t count)
{
    HMENU popup = CreatePopupMenu();
    for (size_t i = 0; popup && i < count; ++i)
        AppendMenuA(popup, entries[i].command ? MF_STRING : MF_SEPARATOR, entries[i].command, entries[i].text);
    return popup;
}

template <size_t Count>
HMENU PopupOf(const Entry (&entries)[Count])
{
    return PopupOf(entries, Count);
}

} // namespace

bool HostMenuBar::Attach(HWND owner, HMENU filePopup)
{
    // Attaching again first releases the earlier bar.
    Detach();
    const Entry edit[] = { { Undo, "&Undo" }, { 0, nullptr }, { Cut, "Cu&t" }, { Copy, "&Copy" },
                           { Paste, "&Paste" }, { 0, nullptr }, { SelectAll, "Select &All" } };
    const Entry arrange[] = { { ByName, "by &Name" }, { ByType, "by &Type" } };
    const Entry view[] = { { Refresh, "&Refresh" } };
    bar = CreateMenu();
    HMENU editPopup = PopupOf(edit), viewPopup = PopupOf(view), arrangePopup = PopupOf(arrange);
    if (!bar || !editPopup || !viewPopup || !arrangePopup) {
        // Nothing is linked yet, so each menu made so far has to be destroyed on its own.
        for (HMENU menu : { bar, editPopup, viewPopup, arrangePopup })
            if (menu)
                DestroyMenu(menu);
        bar = nullptr;
        return false;
    }
    InsertMenuA(viewPopup, 0, MF_BYPOSITION | MF_POPUP, UINT_PTR(arrangePopup), "Arrange &Icons");
    AppendMenuA(bar, MF_POPUP, UINT_PTR(filePopup), "&File");
    AppendMenuA(bar, MF_POPUP, UINT_PTR(editPopup), "&Edit");
    AppendMenuA(bar, MF_POPUP, UINT_PTR(viewPopup), "&View");
    window = owner;
    SetMenu(window, bar);
    DrawMenuBar(window);
    return true;
}

void HostMenuBar::Detach()
{
    if (!bar)
        return;
    // DestroyMenu takes submenus with it. Removing the File entry first keeps the caller's popup
    // alive.
    RemoveMenu(bar, FileTitle, MF_BYPOSITION);
    SetMenu(window, nullptr);
    DestroyMenu(bar);
    bar = nullptr;
    window = nullptr;
}
