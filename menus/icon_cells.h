// The small icons of the cascade's entries as drawn, kept for the menu: a
// popup sends every entry to be drawn on each repaint, and the image list's
// own drawing of an icon over a background costs many times a copy of it.
#pragma once

#include <windows.h>

// How many icons are kept at once: enough for the icons a folder's entries
// show, in both colours.
constexpr int KeptIconCount = 32;

// Draws icon `icon` of SmallImageList at x, y of `dc` over the background
// `back` with `style` (ImageList_DrawEx's style bits; the foreground of a
// blend is MenuBackColor), as ImageList_DrawEx draws it there. The first
// drawing of each icon, style and background is kept and copied afterwards.
void DrawEntryIcon(HDC dc, int x, int y, int icon, UINT style, COLORREF back);

// A paint of a popup starts: the format of a display DC drawn into is read
// again at the next drawing (within a paint it is read once per DC).
void PaintStarts();

// Frees what is kept; the menu thread calls it when the menu ends.
void ReleaseIconCells();
