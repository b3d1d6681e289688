#include "entry_metrics.h"

EntryMetrics ComputeEntryMetrics(int textHeight, int iconHeight, int screenHeight)
{
    EntryMetrics m;
    // the +2 keeps the height at least 2, so the column division is defined
    m.itemHeight = (textHeight > iconHeight ? textHeight : iconHeight) + 2;
    m.itemsPerColumn = screenHeight / m.itemHeight;
    m.textOffsetY = (m.itemHeight - textHeight) / 2;
    m.iconOffsetY = (m.itemHeight - iconHeight) / 2;
    return m;
}
