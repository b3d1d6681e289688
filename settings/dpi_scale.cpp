/*
 * Both scalers multiply in 64 bits, so the product of two ints cannot overflow before the shared
 * rounding division.
 */
#include "dpi_scale.h"

namespace {

long long RoundedRatio(long long scaled, long long divisor)
{
    long long half = divisor / 2;
    // Division truncates toward zero, hence the sign split: 15 at 144 dpi gives (2160 + 48) / 96 =
    // 23.
    return scaled >= 0 ? (scaled + half) / divisor : (scaled - half) / divisor;
}

} // namespace

int ScaleToDpi(int pixels, int dpi)
{
    return static_cast<int>(RoundedRatio(static_cast<long long>(pixels) * dpi, StandardDpi));
}

int ScaleToDialog(int pixels, int fontHeight)
{
    return static_cast<int>(RoundedRatio(static_cast<long long>(pixels) * fontHeight, StandardDialogFontHeight));
}
