// Reading back a screenshot that SaveScreenshot wrote (a 24-bit bottom-up BMP)
// pixel by pixel, in screen coordinates.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

class ScreenImage {
public:
    bool Load(const std::string& bmpPath);
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    COLORREF At(int x, int y) const;
    // Pixels of `area` that have `colour`, and those that do not.
    int CountOf(const RECT& area, COLORREF colour) const;
    int CountOtherThan(const RECT& area, COLORREF colour) const;

private:
    std::vector<unsigned char> bytes;
    size_t bitsOffset = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// A screenshot of the screen as it is now, read back; `name` names the file.
bool CaptureScreen(const std::string& name, ScreenImage& image);
