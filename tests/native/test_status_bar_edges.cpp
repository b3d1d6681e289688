/*
 * Checks how a status bar is divided into three parts and which window class names count as a
 * cabinet window. The edges are tested first against worked rows, then in a sweep over client
 * widths that checks only what must hold at every width.
 */
#include "statusbar/cabinet_class_name.h"
#include "statusbar/status_bar_edges.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusBarEdges, FitsTextsAndSpreadsTheRest)
{
    // In the first row 400 less 150 of text and twice 16 leaves 218; a third, cut to 72, widens
    // each part: 60 + 72 = 132, and 132 + 40 + 72 = 244. An edge of -1 runs the last part to the
    // end of the bar.
    struct Case { const char* what; StatusBarMeasures in; PartEdges expected; } cases[] = {
        { "the worked example", { 2, 16, { 60, 40, 50 }, 400 }, { 132, 244, -1 } },
        { "wide bar", { 2, 16, { 10, 20, 30 }, 500 }, { 146, 302, -1 } },
        { "spare truncated toward zero", { 2, 16, { 10, 20, 30 }, 502 }, { 146, 302, -1 } },
        { "texts wider than the bar: part 0 gives way", { 1, 16, { 200, 100, 150 }, 300 }, { 180, 284, -1 } },
        { "part 1 alone wider than the bar", { 1, 16, { 50, 120, 10 }, 100 }, { 0, 124, -1 } },
        { "bar of no width", { 2, 16, { 0, 0, 0 }, 0 }, { 0, 8, -1 } },
        { "the first two texts just fit", { 0, 0, { 30, 70, 0 }, 100 }, { 30, 100, -1 } },
        { "one pixel short", { 0, 0, { 30, 70, 0 }, 99 }, { 29, 99, -1 } },
        { "no icon room", { 2, 0, { 60, 40, 50 }, 400 }, { 143, 266, -1 } },
    };
    for (const Case& c : cases) {
        PartEdges edges = ComputeStatusBarEdges(c.in);
        EXPECT_EQ(edges, c.expected) << c.what << ": got " << edges[0] << ", " << edges[1] << ", " << edges[2];
    }
}

TEST(StatusBarEdges, NarrowBarsNeverGivePartZeroANegativeEdge)
{
    const PartWidths texts[] = { { 60, 40, 50 }, { 0, 300, 0 }, { 500, 500, 500 }, { 0, 0, 0 } };
    for (const PartWidths& widths : texts) {
        for (int32_t client = -20; client <= 600; ++client) {
            PartEdges edges = ComputeStatusBarEdges({ 2, 16, widths, client });
            ASSERT_GE(edges[0], 0) << "client width " << client << ", text widths " << widths[0];
            // The 8 is four times the measure of 2 passed above.
            ASSERT_GE(edges[1] - edges[0], widths[1] + 8) << "part 1 lost room at client width " << client;
            ASSERT_EQ(edges[2], -1) << "client width " << client;
        }
    }
}

TEST(CabinetClassName, MatchesTheFirstThirteenLettersInAnyCase)
{
    // "CabinetWClas" stops one letter short, and "ExploreWClass" has thirteen letters but the
    // wrong ones.
    struct Case { const char* name; bool expected; } cases[] = {
        { "CabinetWClass", true },
        { "cabinetwclass", true },
        { "CABINETWCLASS", true },
        { "CabinetWClassX", true },
        { "CabinetWClass2000", true },
        { "CabinetW", false },
        { "CabinetWClas", false },
        { "", false },
        { "ExploreWClass", false },
        { "Progman", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsCabinetClassName(c.name), c.expected) << '"' << c.name << '"';
}

} // namespace
