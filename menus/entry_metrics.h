// Layout metrics of one folder-menu entry, derived from the menu font and the
// small icon size. No platform types: unit-tested natively.
#pragma once

struct EntryMetrics {
    int itemHeight;
    int itemsPerColumn;
    int textOffsetY;
    int iconOffsetY;
};

EntryMetrics ComputeEntryMetrics(int textHeight, int iconHeight, int screenHeight);
