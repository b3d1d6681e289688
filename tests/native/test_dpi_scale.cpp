#include "menus/entry_metrics.h"
#include "settings/dpi_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(DpiScale, LengthsAt96DpiScaleToTheSystemDpiRounded)
{
    struct Case { int pixels, dpi, expected; } cases[] = {
        { 10, 96, 10 }, { 15, 96, 15 }, { 0, 192, 0 },
        { 10, 120, 13 },   // 12.5 rounds up
        { 15, 120, 19 },   // 18.75
        { 10, 144, 15 }, { 15, 144, 23 },   // 22.5 rounds up
        { 16, 144, 24 }, { 8, 144, 12 }, { 5, 144, 8 },   // 7.5
        { 10, 192, 20 }, { 16, 192, 32 }, { 5, 192, 10 },
        { -10, 144, -15 }, { -15, 144, -23 },   // font heights in points' sense
        { 1, 72, 1 },      // 0.75
        { 1, 47, 0 },      // below half a pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleToDpi(c.pixels, c.dpi), c.expected) << c.pixels << " px at " << c.dpi << " dpi";
}

// The About box's header and link fonts in the options dialog's and About
// box's font as measured under Wine (13, 16 and 20 pixels at 96, 120 and
// 144 dpi; MS Sans Serif stays at 20 at 192 dpi).
TEST(DpiScale, DialogLengthsGrowWithTheDialogsFont)
{
    struct Case { int pixels, fontHeight, expected; } cases[] = {
        { 10, 13, 10 }, { 16, 13, 16 }, { 0, 20, 0 },
        { 10, 16, 12 },   // 12.3
        { 16, 16, 20 },   // 19.7
        { 10, 20, 15 },   // 15.4
        { 16, 20, 25 },   // 24.6
        { 13, 26, 26 },
        { -10, 20, -15 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleToDialog(c.pixels, c.fontHeight), c.expected) << c.pixels << " px in a font of " << c.fontHeight;
}

// The entry metrics of a Tahoma menu font and the system's small icons at
// each DPI (text height of "Ag", small-icon size, screen height; 96, 144 and
// 192 as measured under Wine).
TEST(DpiScale, EntryMetricsFollowTheMenuFontAndTheIconSize)
{
    struct Case { int dpi, textHeight, iconHeight, screen; EntryMetrics expected; } cases[] = {
        { 96, 13, 16, 768, { 18, 42, 2, 1 } },
        { 120, 16, 20, 768, { 22, 34, 3, 1 } },
        { 144, 21, 24, 768, { 26, 29, 2, 1 } },
        { 192, 27, 32, 768, { 34, 22, 3, 1 } },
        { 192, 40, 32, 1536, { 42, 36, 1, 5 } },   // a large menu font: the text sets the height
    };
    for (const Case& c : cases) {
        EntryMetrics m = ComputeEntryMetrics(c.textHeight, c.iconHeight, c.screen);
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        EXPECT_EQ(m.itemHeight, c.expected.itemHeight);
        EXPECT_EQ(m.itemsPerColumn, c.expected.itemsPerColumn);
        EXPECT_EQ(m.textOffsetY, c.expected.textOffsetY);
        EXPECT_EQ(m.iconOffsetY, c.expected.iconOffsetY);
        // text and icon lie inside the entry
        EXPECT_LE(m.textOffsetY + c.textHeight, m.itemHeight);
        EXPECT_LE(m.iconOffsetY + c.iconHeight, m.itemHeight);
    }
}

TEST(DpiScale, EntryGapsGrowWithTheDpiAndStayAsTheyAreAt96)
{
    struct Case { int dpi; EntryGaps expected; } cases[] = {
        { 96, { 2, 5, 15, 7, 2 } },
        { 120, { 3, 6, 19, 9, 3 } },
        { 144, { 3, 8, 23, 11, 3 } },
        { 192, { 4, 10, 30, 14, 4 } },
    };
    for (const Case& c : cases) {
        EntryGaps g = EntryGapsAt(c.dpi);
        SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
        EXPECT_EQ(g.iconLeft, c.expected.iconLeft);
        EXPECT_EQ(g.textGap, c.expected.textGap);
        EXPECT_EQ(g.measuredExtra, c.expected.measuredExtra);
        EXPECT_EQ(g.separatorHeight, c.expected.separatorHeight);
        EXPECT_EQ(g.separatorDrop, c.expected.separatorDrop);
        // the "?" ends a text gap from the right edge, inside the extra width
        EXPECT_GT(g.measuredExtra, g.iconLeft + 2 * g.textGap);
    }
}

} // namespace
