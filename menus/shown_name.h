// The text an entry shows: its wide name where the ANSI one lost characters
// to the code page (only ever on NT), else its ANSI name. Measuring, drawing
// and anything else that gives an entry's visible text take it from here.
#pragma once

#include "menu_model.h"
#include <windows.h>

struct ShownName {
    const char* ansi;    // set when the entry shows its ANSI name
    const WCHAR* wide;   // set when it shows its wide name
    int length;          // in bytes or in UTF-16 units
};

ShownName EntryShownName(const MenuItem& record);

// ExtTextOutA or ExtTextOutW of the name, with the given options and rectangle.
void DrawShownName(HDC dc, int x, int y, UINT options, const RECT* rect, const ShownName& name);
// The name's extent on `dc` with the font selected there.
SIZE ShownNameExtent(HDC dc, const ShownName& name);
