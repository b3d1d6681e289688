/*
 * Sets up an off-screen drawing surface in the screen's colour format and reads its pixels back.
 * The font stays the caller's and must outlive the canvas.
 */
#include "memory_canvas.h"

MemoryCanvas::MemoryCanvas(SIZE size, HFONT font) : size(size)
{
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    // Made from the screen's context: a new memory context holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    bitmap = CreateCompatibleBitmap(screen, size.cx, size.cy);
    ReleaseDC(nullptr, screen);
    oldBitmap = SelectObject(dc, bitmap);
    oldFont = SelectObject(dc, font);
}

MemoryCanvas::~MemoryCanvas()
{
    // The former objects go back in first, because a bitmap should not be deleted while it is
    // selected into a context.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

std::vector<COLORREF> MemoryCanvas::Pixels() const
{
    std::vector<COLORREF> pixels;
    pixels.reserve(size_t(size.cx) * size_t(size.cy));
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            pixels.push_back(GetPixel(dc, x, y));
    return pixels;
}
