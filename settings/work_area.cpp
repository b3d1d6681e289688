/*
 * Finds the usable desktop rectangle near a point, looking the monitor functions up at run time
 * and falling back to the primary desktop when a lookup or the query fails.
 */
#include "work_area.h"
#include "base/system_function.h"

namespace {

using MonitorFromPointFunction = HMONITOR(WINAPI*)(POINT, DWORD);
using GetMonitorInfoFunction = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);

} // namespace

RECT WorkAreaNear(POINT point)
{
    auto monitorFromPoint = SystemFunction<MonitorFromPointFunction>("user32.dll", "MonitorFromPoint");
    auto getMonitorInfo = SystemFunction<GetMonitorInfoFunction>("user32.dll", "GetMonitorInfoA");
    if (monitorFromPoint && getMonitorInfo) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        if (getMonitorInfo(monitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &monitor))
            return monitor.rcWork;
    }
    return PrimaryWorkArea();
}

RECT PrimaryWorkArea()
{
    RECT work = {};
    // If the system reports no work area, the whole primary screen is returned, taskbar included.
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0))
        SetRect(&work, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return work;
}
