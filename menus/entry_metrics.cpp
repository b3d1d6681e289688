/*
 * Derives an entry's height, column length and centring offsets from pixel sizes, and scales its
 * fixed gaps to the DPI.
 */
#include "entry_metrics.h"
#include "../settings/dpi_scale.h"

namespace {
constexpr EntryGaps StandardGaps = { 2, 5, 15, 7, 2 };
}

EntryMetrics ComputeEntryMetrics(int textHeight, int iconHeight, int screenHeight)
{
    EntryMetrics m;
    // the +2 keeps the height at least 2, so the column division is defined
    m.itemHeight = (textHeight > iconHeight ? textHeight : iconHeight) + 2;
    // With text 13, icon 16 and screen 600, the height is 18, a column holds 33 entries, and the
    // offsets are 2 and 1.
    m.itemsPerColumn = screenHeight / m.itemHeight;
    m.textOffsetY = (m.itemHeight - textHeight) / 2;
    m.iconOffsetY = (m.itemHeight - iconHeight) / 2;
    return m;
}

EntryGaps EntryGapsAt(int dpi)
{
    return { ScaleToDpi(StandardGaps.iconLeft, dpi), ScaleToDpi(StandardGaps.textGap, dpi),
             ScaleToDpi(StandardGaps.measuredExtra, dpi), ScaleToDpi(StandardGaps.separatorHeight, dpi),
             ScaleToDpi(StandardGaps.separatorDrop, dpi) };
}
