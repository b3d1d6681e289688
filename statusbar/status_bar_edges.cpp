/*
 * Pads the text widths, shares the leftover room equally and adds the results up into right edges.
 */
#include "status_bar_edges.h"

namespace {
constexpr int32_t PadPerBorder = 4;
constexpr int32_t LastPartReachesEnd = -1;
}

PartEdges ComputeStatusBarEdges(const StatusBarMeasures& measures)
{
    const int32_t pad = PadPerBorder * measures.partBorder;
    PartWidths width = {};
    int32_t total = 0;
    for (int part = 0; part < FittedPartCount; ++part) {
        width[part] = measures.textWidths[part] + pad;
        if (part == FittedPartCount - 1)
            width[part] += measures.iconWidth;
        total += width[part];
    }

    const int32_t avail = measures.clientWidth - measures.iconWidth;
    int32_t spare = (avail - total) / FittedPartCount;
    if (spare < 0)
        spare = 0;

    int32_t edge0 = width[0] + spare;
    // Happens only once spare is 0: widths 100 and 60 with avail 140 give edge0 80, and part 1
    // then ends at 140.
    if (edge0 + width[1] > avail)
        edge0 = avail - width[1];
    // Here avail is less than width[1], so edge1 becomes width[1] and lies beyond avail.
    if (edge0 < 0)
        edge0 = 0;
    const int32_t edge1 = edge0 + spare + width[1];
    return {edge0, edge1, LastPartReachesEnd};
}
