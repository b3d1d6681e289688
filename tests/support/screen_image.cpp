/*
 * Keeps a whole BMP file in memory and reads pixels straight from its bytes. Load has to succeed
 * first, as it checks the format and size that At relies on; the counting methods go through At.
 */
#include "screen_image.h"
#include "wine_support.h"

#include <fstream>
#include <iterator>

bool ScreenImage::Load(const std::string& bmpPath)
{
    std::ifstream file(bmpPath, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
        return false;
    auto* header = reinterpret_cast<const BITMAPFILEHEADER*>(bytes.data());
    auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data() + sizeof(BITMAPFILEHEADER));
    if (header->bfType != 0x4D42 || info->biBitCount != 24 || info->biHeight <= 0)
        return false;
    width = info->biWidth;
    height = info->biHeight;
    // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and a stride of 16.
    stride = (width * 3 + 3) & ~3;
    bitsOffset = header->bfOffBits;
    return bitsOffset + size_t(stride) * height <= bytes.size();
}

COLORREF ScreenImage::At(int x, int y) const
{
    if (!Contains(x, y))
        return CLR_INVALID;
    // The bottom row comes first: with a height of 100, y = 0 is stored row 99. A pixel's bytes
    // are blue, green, red.
    size_t at = bitsOffset + size_t(height - 1 - y) * stride + size_t(x) * 3;
    return RGB(bytes[at + 2], bytes[at + 1], bytes[at]);
}

int ScreenImage::CountOf(const RECT& area, COLORREF colour) const
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            count += At(x, y) == colour ? 1 : 0;
    return count;
}

int ScreenImage::CountOtherThan(const RECT& area, COLORREF colour) const
{
    // Pixels off the image count here, since CLR_INVALID equals no RGB colour.
    return int((area.right - area.left) * (area.bottom - area.top)) - CountOf(area, colour);
}

bool CaptureScreen(const std::string& name, ScreenImage& image)
{
    std::string path = SaveScreenshot(name);
    return image.Load(path);
}
