// Walking a folder tree through the cascade in the host: sorted entries, the
// parent entry, submenus found by the second pass, and nothing left behind
// once the menu closes.
#include "tests/support/cascade_driver.h"
#include "tests/support/wine_support.h"
#include "tests/host/menu_reading.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr DWORD SettleTimeoutMs = 10000;

class CascadeWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        root = FreshFixtureFolder("cascade-walk");
        BuildTree(root, { "beta\\", "Alpha\\", "gamma\\", "gamma\\inner\\", "gamma\\inner\\leaf\\",
                          "gamma\\inner\\leaf.txt", "zeta.exe", "alpha.txt", "Omega\\" });
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    void SetUp() override
    {
        SettingsRecord settings;
        ReplaceSettings(settings);
        baseline = Measure();
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }
    void TearDown() override { driver.Stop(); }

    static std::string root;
    ComScope com;
    CascadeDriver driver;
    Quiescence baseline{};
};

std::string CascadeWalk::root;

TEST_F(CascadeWalk, FoldersSortedByNameThenSeparatorAndParent)
{
    ASSERT_TRUE(driver.OpenHostMenu(root));
    baseline.threads = ThreadCountOfProcess();   // the host's thread and its menu, no worker yet
    ASSERT_TRUE(driver.OpenTreelace());
    MenuLevel* level = CascadeDriver::Level(1);
    std::vector<std::string> names = CascadeDriver::EntryNames(level->menu);
    std::vector<std::string> expected = { "Alpha", "beta", "gamma", "Omega", "", "C:\\treelace-tests" };
    EXPECT_EQ(names, expected);
    ASSERT_TRUE(driver.WaitForExamined(1));
    int gamma = CascadeDriver::PositionOf(level->menu, "gamma");
    EXPECT_NE(GetSubMenu(level->menu, gamma), nullptr) << "gamma holds a folder: it gets a submenu";
    ASSERT_TRUE(driver.OpenEntry(1, gamma));
    EXPECT_EQ(CascadeDriver::EntryNames(CascadeDriver::Level(2)->menu), (std::vector<std::string>{ "inner" }));
    ASSERT_TRUE(driver.CloseMenu());
    EXPECT_TRUE(WaitForQuiescence(baseline, SettleTimeoutMs))
        << "threads " << Measure().threads << " (were " << baseline.threads << "), levels " << Measure().levels
        << " (were " << baseline.levels << "), popups " << Measure().popups << " (were " << baseline.popups << ")";
}

} // namespace
