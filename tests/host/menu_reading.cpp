/*
 * Reads menu entries by position through the ANSI menu calls. The list and search functions build
 * on the single-entry reader, so they see text already stripped of its markers. Nothing is cached:
 * each call asks the menu again.
 */
#include "menu_reading.h"

std::string MenuItemText(HMENU menu, int position)
{
    char raw[MAX_PATH] = {};
    if (GetMenuStringA(menu, position, raw, sizeof raw, MF_BYPOSITION) <= 0)
        return {};
    std::string text;
    // "&Cut && Paste\tCtrl+X" gives "Cut & Paste": a lone '&' is dropped, a pair leaves one, and
    // the tab ends the text.
    for (const char* c = raw; *c && *c != '\t'; ++c) {
        if (*c == '&') {
            if (c[1] != '&')
                continue;
            ++c;
        }
        text += *c;
    }
    return text;
}

std::vector<std::string> MenuItemTexts(HMENU menu)
{
    std::vector<std::string> texts;
    // A handle that is no menu gives a count of -1, so the loop does not run.
    for (int position = 0, count = GetMenuItemCount(menu); position < count; ++position)
        texts.push_back(MenuItemText(menu, position));
    return texts;
}

MENUITEMINFOA MenuItemInfo(HMENU menu, int position, UINT mask)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = mask;
    if (GetMenuItemInfoA(menu, position, TRUE, &info))
        return info;
    // fMask stays 0 here, which tells a failed read from an entry whose values are zero.
    MENUITEMINFOA unread = {};
    unread.cbSize = sizeof unread;
    return unread;
}

UINT MenuItemId(HMENU menu, int position)
{
    return MenuItemInfo(menu, position, MIIM_ID).wID;
}

int FindMenuItem(HMENU menu, const std::string& text)
{
    for (int position = 0, count = GetMenuItemCount(menu); position < count; ++position)
        if (lstrcmpiA(MenuItemText(menu, position).c_str(), text.c_str()) == 0)
            return position;
    return -1;
}

int HighlightedMenuItem(HMENU menu)
{
    for (int position = 0, count = GetMenuItemCount(menu); position < count; ++position) {
        UINT state = GetMenuState(menu, position, MF_BYPOSITION);
        // Failure is reported as all bits set, which would pass the MF_HILITE test.
        if (state != UINT(-1) && (state & MF_HILITE))
            return position;
    }
    return -1;
}

bool MenuItemScreenRect(HMENU menu, int position, RECT* rect)
{
    return GetMenuItemRect(nullptr, menu, position, rect) != FALSE;
}
