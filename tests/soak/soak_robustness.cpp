// The long robustness runs that CI leaves out (scripts/soak.sh runs them):
// 500 three-level cascades and 100 entries' own menus through the host with
// real input, and a folder of 70,000 entries, more than a level can index.
#include "menus/menu_model.h"
#include "menus/population_rules.h"
#include "menus/sort_rule.h"
#include "base/module_state.h"
#include "settings/settings.h"
#include "tests/support/cascade_cycles.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 3 * 3600;
constexpr int CascadeWarmUp = 3;
constexpr int CascadeRuns = 500;
constexpr int ItemMenuWarmUp = 15;
constexpr int ItemMenuRuns = 100;
// Between menus the heaps swing by a quarter of a megabyte; over this many
// runs a leak of a few kilobytes a run shows above it.
constexpr SIZE_T PrivateSlack = 1024 * 1024;

constexpr char LargeRoot[] = "C:\\treelace-soak";
constexpr int LargeEntries = 70000;
constexpr DWORD LargeTimeoutMs = 30 * 60 * 1000;

class Soak : public CycleTest {
protected:
    static void SetUpTestSuite() { PrepareCycles("soak-cycles", WatchdogSeconds); }
    static void TearDownTestSuite() { FinishCycles(); }
};

TEST_F(Soak, FiveHundredThreeLevelCascades)
{
    LoopResult result;
    EXPECT_TRUE(RunCycles([this](int) { return CascadeCycle(driver, root); }, CascadeWarmUp, CascadeRuns, PrivateSlack,
                          result));
    ReportCycles("three-level cascades", result);
}

TEST_F(Soak, AHundredEntriesOwnMenus)
{
    LoopResult result;
    EXPECT_TRUE(RunCycles([this](int run) { return ItemMenuCycle(driver, root, 1 + run % 2); }, ItemMenuWarmUp,
                          ItemMenuRuns, PrivateSlack, result));
    ReportCycles("entries' own menus", result);
}

std::string LargeFolder()
{
    return std::string(LargeRoot) + "\\large-" + std::to_string(LargeEntries);
}

// Made by scripts/soak.sh on the Linux side, once per prefix: through Wine
// every new file costs a scan of the folder, so 70,000 of them take hours.
int CountEntries(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 0;
    do {
        if (std::strcmp(found.cFileName, ".") != 0 && std::strcmp(found.cFileName, "..") != 0)
            ++count;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return count;
}

// Level 1 of the large folder: every record an ItemCommandId can name, the
// first 512 of them in order in the menu, each entry naming its own record.
::testing::AssertionResult LargeFolderCycle(CascadeDriver& driver)
{
    ::testing::AssertionResult step = driver.OpenHostMenu(LargeFolder());
    if (step && !driver.host.HighlightEntry("Treelace"))
        step = ::testing::AssertionFailure() << "no Treelace entry";
    DWORD start = GetTickCount();
    if (step) {
        // the menu thread is held while the level fills: the key is taken only then
        driver.host.PressKey(VK_RIGHT, LargeTimeoutMs);
        if (!driver.WaitForLevel(1, LargeTimeoutMs))
            step = ::testing::AssertionFailure() << "level 1 was not published";
    }
    MenuLevel* level = step ? CascadeDriver::Level(1) : nullptr;
    if (level) {
        std::printf("large folder: level 1 shown after %lu s with %d records\n", (GetTickCount() - start) / 1000,
                    level->itemCount);
        std::fflush(stdout);
        std::vector<std::string> names = CascadeDriver::EntryNames(level->menu);
        if (level->itemCount != int(MaxRecordsPerLevel) - 1)
            step = ::testing::AssertionFailure() << level->itemCount << " records";
        else if (names.size() != size_t(MaxMenuEntries) + 2)
            step = ::testing::AssertionFailure() << names.size() << " entries; 512, the separator and the parent expected";
        else if (names[MaxMenuEntries] != "" || names[MaxMenuEntries + 1] != LargeRoot)
            step = ::testing::AssertionFailure() << "last entries \"" << names[MaxMenuEntries] << "\", \""
                                                 << names[MaxMenuEntries + 1] << "\"";
        for (int p = 0; step && p < MaxMenuEntries; ++p) {
            if (CascadeDriver::RecordAt(level->menu, p) != &level->items[level->entries[p]])
                step = ::testing::AssertionFailure() << "entry " << p << " names another record";
            else if (p > 0 && CompareNamesAscii(names[size_t(p - 1)].c_str(), names[size_t(p)].c_str()) >= 0)
                step = ::testing::AssertionFailure() << names[size_t(p)] << " after " << names[size_t(p - 1)];
        }
    }
    ::testing::AssertionResult closed = driver.CloseMenu();
    return step ? closed : step;
}

TEST_F(Soak, AFolderOfSeventyThousandEntriesTwice)
{
    ASSERT_EQ(CountEntries(LargeFolder()), LargeEntries) << LargeFolder() << " is not there: scripts/soak.sh makes it";
    LoopResult result;
    EXPECT_TRUE(RunCycles([this](int) { return LargeFolderCycle(driver); }, 1, 1, PrivateSlack, result));
    ReportCycles("large folder", result);
}

} // namespace
