/*
 * Checks where a help popup goes relative to the pointer, and how breaks written as a backslash
 * and an n become line feeds. Placement yields the popup's top left corner; the text is expanded
 * in place while a callback measures its lines.
 */
#include "settings/help_popup_placement.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// a work area that does not start at the screen's corner, as with a task bar
// on the left and at the top
const PopupArea Work = { 40, 30, 1024, 740 };

TEST(HelpPopupPlacement, CentredBelowThePointerAndKeptInsideTheWorkArea)
{
    // The origin starts at x - width / 2 and y + 20, so 500, 300 with width 201 gives 400, 320. It
    // is raised to the left and top edges first and held to the right and bottom edges last, so
    // those win when the popup is too large: 1024 - 1100 = -76.
    struct Case { const char* where; PopupOrigin pointer; int width, height; PopupOrigin expected; } cases[] = {
        { "middle", { 500, 300 }, 201, 80, { 400, 320 } },
        { "near the left edge", { 60, 300 }, 200, 80, { 40, 320 } },
        { "near the top edge", { 500, -10 }, 200, 80, { 400, 30 } },
        { "near the right edge", { 1000, 300 }, 200, 80, { 824, 320 } },
        { "near the bottom edge", { 500, 700 }, 200, 80, { 400, 660 } },
        { "bottom right corner", { 1020, 735 }, 200, 80, { 824, 660 } },
        { "top left corner", { 41, 0 }, 200, 80, { 40, 30 } },
        { "exactly fitting", { 132, 10 }, 984, 710, { 40, 30 } },
        { "wider than the work area", { 500, 300 }, 1100, 80, { -76, 320 } },
        { "wider, near the left edge", { 50, 300 }, 1100, 80, { -76, 320 } },
        { "taller than the work area", { 500, 300 }, 200, 800, { 400, -60 } },
    };
    for (const Case& c : cases) {
        PopupOrigin at = PlaceHelpPopup(c.pointer, c.width, c.height, Work);
        EXPECT_EQ(at.x, c.expected.x) << c.where;
        EXPECT_EQ(at.y, c.expected.y) << c.where;
    }
}

TEST(HelpPopupPlacement, HalfAnOddWidthIsTruncated)
{
    EXPECT_EQ(PlaceHelpPopup({ 500, 300 }, 7, 10, Work).x, 497);
    EXPECT_EQ(PlaceHelpPopup({ 500, 300 }, 1, 10, Work).x, 500);
}

// Ignores the text, so an expected width is simply a character count times 7.
int FixedWidth(const char*, int length) { return length * 7; }

TEST(HelpPopupBreaks, WrittenBreaksBecomeLineFeeds)
{
    // Only lines ended by a written break are measured. The text after the last break does not
    // count, nor does a line ended by a real line feed alone.
    struct Case { const char* text; const char* expanded; int widest; } cases[] = {
        { "no breaks at all", "no breaks at all", 0 },
        { "real\nline feeds only", "real\nline feeds only", 0 },
        { "one\\ntwo", "one \ntwo", 3 * 7 },
        // the second line is measured from the space that replaced the backslash
        { "ab\\nlonger line\\nc", "ab \nlonger line \nc", 13 * 7 },
        { "\\n", " \n", 0 },
        { "trailing\\n", "trailing \n", 8 * 7 },
        { "a backslash \\ alone", "a backslash \\ alone", 0 },
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // Two characters replace two, so the text keeps its length and needs no larger buffer.
        int widest = ExpandWrittenBreaks(&text[0], FixedWidth);
        EXPECT_EQ(text, c.expanded) << "from \"" << c.text << "\"";
        EXPECT_EQ(widest, c.widest) << "from \"" << c.text << "\"";
    }
}

} // namespace
