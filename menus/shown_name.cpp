/*
 * Picks an entry's wide or ANSI text in one place, then draws or measures it through the GDI call
 * of the same kind, so that both work on the same string.
 */
#include "shown_name.h"

ShownName EntryShownName(const MenuItem& record)
{
    if (record.wideName)
        return { nullptr, record.wideName, lstrlenW(record.wideName) };
    // Counts bytes, so a double-byte character adds 2.
    return { record.name, nullptr, lstrlenA(record.name) };
}

void DrawShownName(HDC dc, int x, int y, UINT options, const RECT* rect, const ShownName& name)
{
    if (name.wide)
        ExtTextOutW(dc, x, y, options, rect, name.wide, UINT(name.length), nullptr);
    else
        ExtTextOutA(dc, x, y, options, rect, name.ansi, UINT(name.length), nullptr);
}

SIZE ShownNameExtent(HDC dc, const ShownName& name)
{
    SIZE extent = {};
    if (name.wide)
        GetTextExtentPoint32W(dc, name.wide, name.length, &extent);
    else
        GetTextExtentPoint32A(dc, name.ansi, name.length, &extent);
    return extent;
}
