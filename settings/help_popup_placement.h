// Layout of the help popup: its written line breaks, and where it goes on
// the screen. Kept free of platform types so that the edge cases are tested
// natively.
#pragma once

#include <functional>

struct PopupArea {
    int left, top, right, bottom;
};

struct PopupOrigin {
    int x, y;
};

// The popup's text and frame: the body is drawn this far inside the border.
constexpr int HelpPopupPaddingX = 8;
constexpr int HelpPopupPaddingY = 5;
// How far below the pointer the popup's top edge goes.
constexpr int HelpPopupOffsetY = 20;

// Where a popup of `width` x `height`, asked for at `pointer`, goes: centred
// below the pointer, then pushed inside `workArea` (left and top first, so a
// popup wider or taller than the work area ends at its right or bottom edge).
PopupOrigin PlaceHelpPopup(PopupOrigin pointer, int width, int height, const PopupArea& workArea);

// Measures the width of one line of text (`length` characters at `line`).
using LineMeasure = std::function<int(const char* line, int length)>;

// Turns every written break (a backslash followed by 'n') into a space and a
// line feed, in place, and returns the widest of the lines that ended at such
// a break (0 when there is none).
int ExpandWrittenBreaks(char* text, const LineMeasure& measure);
