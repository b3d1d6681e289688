// Part edges of a fitted three-part status bar: each part gets the width of
// its text, and what is left of the bar is spread evenly among the three.
#pragma once

#include <array>
#include <cstdint>

constexpr int FittedPartCount = 3;

using PartWidths = std::array<int32_t, FittedPartCount>;
using PartEdges = std::array<int32_t, FittedPartCount>;

struct StatusBarMeasures {
    int32_t partBorder;   // width of the border between parts
    int32_t iconWidth;    // room kept for the icon in the last part
    PartWidths textWidths;
    int32_t clientWidth;
};

// Right edges of the three parts; the last is -1 so that it reaches the end
// of the bar. Part 0 is narrowed, never below 0, before part 1 loses room.
PartEdges ComputeStatusBarEdges(const StatusBarMeasures& measures);
