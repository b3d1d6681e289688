// The text under the delay slider: its position in milliseconds shown as
// seconds to one decimal, whole values without the decimal.
#pragma once

#include <cstddef>

// The slider offers the delay in milliseconds over this range.
constexpr int MinMenuShowDelay = 0;
constexpr int MaxMenuShowDelay = 1000;

// Room for any label of the slider's range, terminator included.
constexpr std::size_t DelayLabelSize = 32;

// "0 seconds" for 0 to 49, "0.1 seconds" for 50 to 149, ... "1 second" for
// 950 to 1000; a value outside the slider's range reads as its nearest end.
// Always terminates `label` within `size` (size > 0).
void FormatDelayLabel(int milliseconds, char* label, std::size_t size);
