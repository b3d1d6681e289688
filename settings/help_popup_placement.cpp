/*
 * Computes where the help popup goes and rewrites its text's written breaks, leaving text
 * measurement to the caller's callback.
 */
#include "help_popup_placement.h"

#include <algorithm>
#include <cstring>

PopupOrigin PlaceHelpPopup(PopupOrigin pointer, int width, int height, const PopupArea& workArea)
{
    PopupOrigin origin = { pointer.x - width / 2, pointer.y + HelpPopupOffsetY };
    // the right and bottom corrections come last and win
    if (origin.x < workArea.left)
        origin.x = workArea.left;
    if (origin.y < workArea.top)
        origin.y = workArea.top;
    // With a right edge of 1024, a popup 200 wide asked for at x 1000 starts at 900, would end at
    // 1100, and moves to 824.
    if (origin.x + width > workArea.right)
        origin.x = workArea.right - width;
    if (origin.y + height > workArea.bottom)
        origin.y = workArea.bottom - height;
    return origin;
}

int ExpandWrittenBreaks(char* text, const LineMeasure& measure)
{
    int widest = 0;
    char* segment = text;
    for (char* mark = std::strstr(text, "\\n"); mark; mark = std::strstr(mark + 2, "\\n")) {
        widest = std::max(widest, measure(segment, int(mark - segment)));
        // Two characters replace two, so the text keeps its length and needs no larger buffer.
        mark[0] = ' ';
        mark[1] = '\n';
        segment = mark;
    }
    return widest;
}
