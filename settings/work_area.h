// The part of the screen that windows may take, around a point.
#pragma once

#include <windows.h>

// The work area of the monitor nearest to `point` where the system knows
// monitors (Windows 98 and 2000 on), otherwise PrimaryWorkArea.
RECT WorkAreaNear(POINT point);

// The desktop's work area, which is all that Windows 95 and NT 4.0 have.
RECT PrimaryWorkArea();
