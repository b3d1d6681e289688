// Rules fed with setting values the options dialog never stores but the
// registry may hold.
#include "menus/population_rules.h"

#include <gtest/gtest.h>
#include <climits>

namespace {

TEST(HostileSettings, NoMenuShowDelayStretchesTheRemovableDriveWait)
{
    constexpr int FullWaitSteps = 100;
    struct Case { int delay, steps; } cases[] = {
        { -1, FullWaitSteps }, { -20, FullWaitSteps }, { -100000, FullWaitSteps }, { INT_MIN, FullWaitSteps },
        { INT_MAX, 0 }, { 1001, 0 },
    };
    for (auto& c : cases)
        EXPECT_EQ(DriveDelaySteps(c.delay), c.steps) << "MenuShowDelay " << c.delay;
}

} // namespace
