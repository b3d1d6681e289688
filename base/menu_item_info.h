// The menu item record in the size every supported Windows accepts.
#pragma once

#include <windows.h>
#include <cstddef>

// On 32 bits the members up to cch: Windows 95 and NT 4.0 refuse the size of
// the record in today's headers, which ends with hbmpItem (Windows 98 and 2000
// on). Every 64-bit Windows knows the whole record, and a cut one would carry
// the padding behind cch.
constexpr UINT ClassicMenuItemInfoSize =
    sizeof(void*) == 4 ? UINT(offsetof(MENUITEMINFOA, hbmpItem)) : UINT(sizeof(MENUITEMINFOA));
static_assert(sizeof(void*) != 4 || ClassicMenuItemInfoSize == 44, "the 32-bit record of Windows 95 is 44 bytes");

// A cleared record of the classic size asking for the members in `mask`.
inline MENUITEMINFOA ClassicMenuItemInfo(UINT mask)
{
    MENUITEMINFOA info = {};
    info.cbSize = ClassicMenuItemInfoSize;
    info.fMask = mask;
    return info;
}
