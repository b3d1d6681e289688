// A bitmap like the screen's, selected into a device context of its own with
// a font, for drawing what an entry should look like and reading it back.
#pragma once

#include <windows.h>
#include <vector>

class MemoryCanvas {
public:
    MemoryCanvas(SIZE size, HFONT font);
    ~MemoryCanvas();
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    HDC Dc() const { return dc; }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // Row by row from the top left.
    std::vector<COLORREF> Pixels() const;

private:
    SIZE size;
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ oldBitmap;
    HGDIOBJ oldFont;
};
