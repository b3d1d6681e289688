// Lengths given in pixels of a 96-dpi screen (or of a dialog in MS Sans Serif
// 8 there), turned into pixels of the screen or dialog the library draws on.
// No platform types: unit-tested natively.
#pragma once

constexpr int StandardDpi = 96;
// Eight vertical dialog units, the font's height, of MS Sans Serif 8 at 96 dpi.
constexpr int StandardDialogFontHeight = 13;

// `pixels` at 96 dpi, at `dpi`, rounded to the nearest pixel (half away from
// zero), so that 96 dpi keeps every length as it is.
int ScaleToDpi(int pixels, int dpi);
// `pixels` of a dialog in MS Sans Serif 8 at 96 dpi, in a dialog whose font
// is `fontHeight` high, rounded the same way. A dialog grows with its font,
// which need not follow the DPI: MS Sans Serif is a bitmap font that stops
// growing at 144 dpi.
int ScaleToDialog(int pixels, int fontHeight);
