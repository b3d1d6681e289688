// Layout metrics of one folder-menu entry, derived from the menu font, the
// small icon size and the screen's DPI. No platform types: unit-tested natively.
#pragma once

struct EntryMetrics {
    int itemHeight;
    int itemsPerColumn;
    int textOffsetY;
    int iconOffsetY;
};

EntryMetrics ComputeEntryMetrics(int textHeight, int iconHeight, int screenHeight);

// The fixed parts of an entry's layout, set in pixels at 96 dpi and grown with
// the DPI like the menu font and the icons beside them.
struct EntryGaps {
    int iconLeft;          // from the entry's left edge to its icon
    int textGap;           // between the icon and the text, and after the "?"
    int measuredExtra;     // width beyond the text and the icon: the gaps and the "?" or arrow
    int separatorHeight;
    int separatorDrop;     // the etched line below the separator's top
};

EntryGaps EntryGapsAt(int dpi);
