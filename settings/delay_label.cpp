#include "delay_label.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int MillisecondsPerTenth = 100;
constexpr int TenthsPerSecond = 10;

} // namespace

// Whole numbers only: computed in floating point, "exactly one second" would
// depend on the precision the thread's x87 unit happens to run at.
void FormatDelayLabel(int milliseconds, char* label, std::size_t size)
{
    int clamped = std::clamp(milliseconds, MinMenuShowDelay, MaxMenuShowDelay);
    int tenths = (clamped + MillisecondsPerTenth / 2) / MillisecondsPerTenth;
    int seconds = tenths / TenthsPerSecond, fraction = tenths % TenthsPerSecond;
    if (fraction != 0)
        std::snprintf(label, size, "%d.%d seconds", seconds, fraction);
    else
        std::snprintf(label, size, "%d second%s", seconds, seconds == 1 ? "" : "s");
}
