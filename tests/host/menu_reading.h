// Reading a tracked menu back as a user sees it.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

// The visible text of an entry: '&' marks removed, the accelerator part cut
// off. Separators and entries without text (owner-drawn) give "".
std::string MenuItemText(HMENU menu, int position);
std::vector<std::string> MenuItemTexts(HMENU menu);

// The members of an entry that `mask` asks for (MIIM_DATA, MIIM_STATE, ...;
// no text is copied), all zero when the entry cannot be read.
MENUITEMINFOA MenuItemInfo(HMENU menu, int position, UINT mask);

// Command identifier of an entry (for a submenu entry, the one it was given).
UINT MenuItemId(HMENU menu, int position);

// Position of the first entry whose visible text equals `text` (any case), or -1.
int FindMenuItem(HMENU menu, const std::string& text);

// Position of the highlighted entry, or -1.
int HighlightedMenuItem(HMENU menu);

// Screen rectangle of an entry of a popup that is shown.
bool MenuItemScreenRect(HMENU menu, int position, RECT* rect);
