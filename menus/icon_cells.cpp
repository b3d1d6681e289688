#include "icon_cells.h"
#include "../base/module_state.h"

namespace {

struct Cell {
    bool kept;
    int icon;
    UINT style;
    COLORREF back;
};

// One row of cells in a bitmap of the format drawn into, menu thread only.
struct IconCells {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ previousBitmap;
    HIMAGELIST list;
    int width;
    int height;
    int bitsPerPixel;
    int next;
    Cell cells[KeptIconCount];
};

IconCells Cells;

// A display DC's format is the display's, which GetDeviceCaps asks Wine's
// server for on every call (about 0.1 ms, more than the rest of an entry's
// drawing): it is read for a new DC and once per paint of a popup.
struct DisplayFormat {
    HDC dc;
    int bitsPerPixel;
};

DisplayFormat Display;

void DrawDirectly(HDC dc, int x, int y, int icon, UINT style, COLORREF back)
{
    ImageList_DrawEx(SmallImageList, icon, dc, x, y, IconWidth, IconHeight, back, MenuBackColor, style);
}

// The pixel format `dc` draws into: a memory DC's is its bitmap's, which the
// device's capabilities do not tell.
int BitsPerPixel(HDC dc)
{
    BITMAP selected = {};
    bool memory = GetObjectType(dc) == OBJ_MEMDC;
    if (memory && GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof selected, &selected))
        return selected.bmBitsPixel * selected.bmPlanes;
    if (memory)
        return GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    if (dc != Display.dc)
        Display = { dc, GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES) };
    return Display.bitsPerPixel;
}

void FreeCells()
{
    if (Cells.dc) {
        SelectObject(Cells.dc, Cells.previousBitmap);
        DeleteObject(Cells.bitmap);
        DeleteDC(Cells.dc);
    }
    Cells = IconCells();
}

// The cells for the icons of this size and image list in the format of `dc`,
// made on first use: a copy in another format would not be the same pixels.
bool CellsReady(HDC dc)
{
    int bitsPerPixel = BitsPerPixel(dc);
    if (Cells.dc && Cells.list == SmallImageList && Cells.width == IconWidth && Cells.height == IconHeight &&
        Cells.bitsPerPixel == bitsPerPixel)
        return true;
    FreeCells();
    HDC cellDC = CreateCompatibleDC(dc);
    HBITMAP bitmap = cellDC ? CreateCompatibleBitmap(dc, IconWidth * KeptIconCount, IconHeight) : nullptr;
    if (!bitmap) {
        if (cellDC)
            DeleteDC(cellDC);
        return false;
    }
    Cells.dc = cellDC;
    Cells.bitmap = bitmap;
    Cells.previousBitmap = SelectObject(cellDC, bitmap);
    Cells.list = SmallImageList;
    Cells.width = IconWidth;
    Cells.height = IconHeight;
    Cells.bitsPerPixel = bitsPerPixel;
    return true;
}

// The cell holding the icon as drawn, drawing it there first when needed:
// over the background filled as the entry's text fills it, so that the copy
// is what drawing it on the entry would have given.
int CellOf(int icon, UINT style, COLORREF back)
{
    for (int i = 0; i < KeptIconCount; ++i) {
        const Cell& cell = Cells.cells[i];
        if (cell.kept && cell.icon == icon && cell.style == style && cell.back == back)
            return i;
    }
    int slot = Cells.next;
    Cells.next = (Cells.next + 1) % KeptIconCount;
    RECT area = { slot * Cells.width, 0, (slot + 1) * Cells.width, Cells.height };
    SetBkColor(Cells.dc, back);
    ExtTextOutA(Cells.dc, area.left, 0, ETO_OPAQUE, &area, "", 0, nullptr);
    DrawDirectly(Cells.dc, area.left, 0, icon, style, back);
    Cells.cells[slot] = { true, icon, style, back };
    return slot;
}

} // namespace

void DrawEntryIcon(HDC dc, int x, int y, int icon, UINT style, COLORREF back)
{
    if (!CellsReady(dc)) {
        DrawDirectly(dc, x, y, icon, style, back);
        return;
    }
    int slot = CellOf(icon, style, back);
    BitBlt(dc, x, y, Cells.width, Cells.height, Cells.dc, slot * Cells.width, 0, SRCCOPY);
}

void PaintStarts()
{
    Display = DisplayFormat();
}

void ReleaseIconCells()
{
    FreeCells();
    PaintStarts();
}
