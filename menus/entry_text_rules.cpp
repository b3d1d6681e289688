/*
 * Decides by platform and version number: 4.10 passes on the 9x line, 4.0 passes on neither, and
 * an unknown platform fails.
 */
#include "entry_text_rules.h"

namespace {

constexpr uint32_t PlatformWindows9x = 1;   // VER_PLATFORM_WIN32_WINDOWS
constexpr uint32_t PlatformWindowsNT = 2;   // VER_PLATFORM_WIN32_NT

} // namespace

bool SystemKeepsOwnerDrawnText(uint32_t platformId, uint32_t major, uint32_t minor)
{
    if (platformId == PlatformWindowsNT)
        return major >= 5;
    if (platformId == PlatformWindows9x)
        return major > 4 || (major == 4 && minor >= 10);
    return false;
}
