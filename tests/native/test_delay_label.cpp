/*
 * Pins the label for a delay in milliseconds: tenths of a second with halves rounded up, limited
 * to 0 to 1 second, and cut to the buffer. The first three tests format through Label; the last
 * calls FormatDelayLabel itself to pass a smaller buffer.
 */
#include "settings/delay_label.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

std::string Label(int milliseconds)
{
    char label[DelayLabelSize];
    FormatDelayLabel(milliseconds, label, sizeof label);
    return label;
}

TEST(DelayLabel, RoundsToTenthsOfSeconds)
{
    struct Case { int milliseconds; const char* expected; } cases[] = {
        { 0, "0 seconds" },
        { 49, "0 seconds" },
        { 50, "0.1 seconds" },
        { 149, "0.1 seconds" },
        { 150, "0.2 seconds" },
        { 450, "0.5 seconds" },
        { 500, "0.5 seconds" },
        { 549, "0.5 seconds" },
        { 550, "0.6 seconds" },
        { 849, "0.8 seconds" },
        { 850, "0.9 seconds" },
        { 949, "0.9 seconds" },
        { 950, "1 second" },
        { 1000, "1 second" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Label(c.milliseconds), c.expected) << "at " << c.milliseconds << " ms";
}

TEST(DelayLabel, EveryPositionOfTheSliderNamesItsTenth)
{
    const char* tenths[] = { "0 seconds", "0.1 seconds", "0.2 seconds", "0.3 seconds", "0.4 seconds",
                             "0.5 seconds", "0.6 seconds", "0.7 seconds", "0.8 seconds", "0.9 seconds",
                             "1 second" };
    // Adding 50 before the division rounds halves up: 449 gives index 4, 450 gives 5 and 950 gives
    // 10, the last entry.
    for (int ms = 0; ms <= 1000; ++ms)
        ASSERT_EQ(Label(ms), tenths[(ms + 50) / 100]) << "at " << ms << " ms";
}

TEST(DelayLabel, ValuesOutsideTheSliderReadAsItsEnds)
{
    EXPECT_EQ(Label(-1), "0 seconds");
    EXPECT_EQ(Label(-100000), "0 seconds");
    EXPECT_EQ(Label(1001), "1 second");
    EXPECT_EQ(Label(2000), "1 second");
}

TEST(DelayLabel, StaysInsideASmallBuffer)
{
    // Room for five characters and the terminator. The 'x' filling keeps leftover zeros from
    // standing in for a terminator that was not written.
    char label[6];
    std::memset(label, 'x', sizeof label);
    FormatDelayLabel(500, label, sizeof label);
    EXPECT_EQ(std::string(label), "0.5 s");
}

} // namespace
