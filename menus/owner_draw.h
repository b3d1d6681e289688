// Measuring and drawing the owner-drawn entries of the cascade's popups.
#pragma once

#include <windows.h>

// Each answers true when it dealt with the request itself (the owner window
// returns TRUE), false when the request is the host's and is passed on.
bool MeasureEntry(MEASUREITEMSTRUCT* request);
bool DrawEntry(const DRAWITEMSTRUCT* request);
