// Repeated use through the host with real input, shortened for CI (the soak
// program runs the full counts): three-level cascades opened and closed, and
// entries' own context menus, leave the process as they found it.
#include "tests/support/cascade_cycles.h"
#include "tests/support/wine_support.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <cstdio>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr int CascadeWarmUp = 3;
constexpr int CascadeRuns = 30;
// Wine's memory for the worker threads and the shell's item menus levels off
// only after about fifteen menus.
constexpr int ItemMenuWarmUp = 15;
constexpr int ItemMenuRuns = 20;
// Between menus the heaps swing by a quarter of a megabyte.
constexpr SIZE_T PrivateSlack = 512 * 1024;

void Report(const char* what, const LoopResult& result)
{
    std::printf("%s: %d runs in %lu ms; baseline %s; after %s\n", what, result.cycles, result.elapsedMs,
                Describe(result.baseline).c_str(), Describe(result.after).c_str());
}

class RobustnessCycles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        root = BuildCycleTree("robustness-cycles");
    }
    static void TearDownTestSuite()
    {
        CascadeDriver::FinishSuite();
        RemoveTree(root);
    }

    void SetUp() override
    {
        UseCycleSettings();
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }
    void TearDown() override
    {
        driver.Stop();
        ReplaceSettings(SettingsRecord());
    }

    static std::string root;
    ComScope com;
    CascadeDriver driver;
};

std::string RobustnessCycles::root;

TEST_F(RobustnessCycles, ThreeLevelCascadesOpenedAndClosedLeaveNothingBehind)
{
    LoopResult result;
    EXPECT_TRUE(RunCycles([this](int) { return CascadeCycle(driver, root); }, CascadeWarmUp, CascadeRuns, PrivateSlack,
                          result));
    Report("cascades", result);
}

TEST_F(RobustnessCycles, EntriesOwnMenusLeaveNothingBehind)
{
    LoopResult result;
    EXPECT_TRUE(RunCycles([this](int run) { return ItemMenuCycle(driver, root, 1 + run % 2); }, ItemMenuWarmUp,
                          ItemMenuRuns, PrivateSlack, result));
    Report("item menus", result);
}

} // namespace
