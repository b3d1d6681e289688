// Measuring and drawing the owner-drawn entries of the cascade's popups.
#pragma once

#include "../base/menu_records.h"

#include <windows.h>

// Each answers true when it dealt with the request itself (the owner window
// returns TRUE), false when the request is the host's and is passed on.
bool MeasureEntry(MEASUREITEMSTRUCT* request);
bool DrawEntry(const DRAWITEMSTRUCT* request);

// Measures the first `count` records of `order` that are not measured yet, as
// MeasureEntry would, and keeps their widths for the menu's size requests.
void MeasureNames(MenuItem* items, const INT32* order, int count);
