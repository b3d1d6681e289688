// Repeated use through the host with real input, shortened for CI (the soak
// program runs the full counts): three-level cascades opened and closed, and
// entries' own context menus, leave the process as they found it.
#include "tests/support/cascade_cycles.h"

#include <gtest/gtest.h>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr int CascadeWarmUp = 3;
constexpr int CascadeRuns = 30;
// Wine's memory for the worker threads and the shell's item menus levels off
// only after about fifteen menus.
constexpr int ItemMenuWarmUp = 15;
constexpr int ItemMenuRuns = 40;
// Between menus the heaps swing by a quarter of a megabyte; with the shell's
// own item menus (OLE and the shell's caches on fresh threads) by over half a
// megabyte on a loaded machine, so those runs are more and get more room: a
// leak of 25 KB a menu still shows.
constexpr SIZE_T PrivateSlack = 512 * 1024;
constexpr SIZE_T ItemMenuSlack = 1024 * 1024;

class RobustnessCycles : public CycleTest {
protected:
    static void SetUpTestSuite() { PrepareCycles("robustness-cycles", WatchdogSeconds); }
    static void TearDownTestSuite() { FinishCycles(); }
};

TEST_F(RobustnessCycles, ThreeLevelCascadesOpenedAndClosedLeaveNothingBehind)
{
    LoopResult result;
    EXPECT_TRUE(RunCycles([this](int) { return CascadeCycle(driver, root); }, CascadeWarmUp, CascadeRuns, PrivateSlack,
                          result));
    ReportCycles("cascades", result);
}

TEST_F(RobustnessCycles, EntriesOwnMenusLeaveNothingBehind)
{
    LoopResult result;
    EXPECT_TRUE(RunCycles([this](int run) { return ItemMenuCycle(driver, root, 1 + run % 2); }, ItemMenuWarmUp,
                          ItemMenuRuns, ItemMenuSlack, result));
    ReportCycles("item menus", result);
}

} // namespace
