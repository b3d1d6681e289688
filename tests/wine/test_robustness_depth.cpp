// A folder chain deeper than the level table, walked through the host with
// real input: level 127 is the last, the folder below it is not opened.
// Under Wine every shell call costs more the deeper the folder, so this runs
// on its own.
#include "menus/menu_model.h"
#include "settings/settings.h"
#include "tests/support/host_test.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 300;
// Short enough that the folder listed by level 127 still has a path of at
// most 259 characters, the most Wine's shell takes; the chain goes on below.
constexpr char ChainRoot[] = "C:\\tl";
constexpr char ChainLink[] = "\\d";
constexpr int ChainDepth = 130;
constexpr UINT32 DeepestLevel = LevelCount - 1;
constexpr size_t LongestPath = ItemNameSize - 1;
constexpr DWORD NothingHappensMs = 300;

std::string ChainFolder(int depth)
{
    std::string path = ChainRoot;
    for (int i = 0; i < depth; ++i)
        path += ChainLink;
    return path;
}

// Wide calls take the links past MAX_PATH; the chain is kept for later runs.
bool BuildChain()
{
    std::string narrow = ChainFolder(ChainDepth);
    std::wstring full(narrow.begin(), narrow.end());
    for (size_t end = std::strlen(ChainRoot); end <= full.size(); end += std::strlen(ChainLink)) {
        std::wstring path = full.substr(0, end);
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

class RobustnessDepth : public HostTest {
protected:
    static void SetUpTestSuite() { PrepareHost(WatchdogSeconds); }
    static void TearDownTestSuite() { FinishHost(); }
};

TEST_F(RobustnessDepth, AChainDeeperThanTheTableStopsAtLevel127)
{
    ASSERT_TRUE(BuildChain()) << "the folder chain below " << ChainRoot << " could not be made";
    SettingsRecord settings;
    settings.IncludeParent = 0;   // one entry per level
    ReplaceSettings(settings);

    ASSERT_TRUE(driver.OpenHostMenu(ChainRoot));
    ASSERT_TRUE(driver.OpenTreelace());
    for (UINT32 k = 1; k < DeepestLevel; ++k) {
        ASSERT_TRUE(driver.WaitForExamined(k)) << "level " << k << " was never examined";
        ASSERT_TRUE(driver.OpenEntry(k, 0)) << "at level " << k;
    }
    MenuLevel* deepest = CascadeDriver::Level(DeepestLevel);
    ASSERT_NE(deepest, nullptr);
    ASSERT_TRUE(driver.WaitForExamined(DeepestLevel));
    EXPECT_EQ(CascadeDriver::EntryNames(deepest->menu), std::vector<std::string>{ "d" });
    MenuItem* last = CascadeDriver::RecordAt(deepest->menu, 0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->flags & HasSubmenu, 0u) << "an entry of level 127 was given a submenu";
    EXPECT_EQ(GetSubMenu(deepest->menu, 0), nullptr) << "an entry of level 127 holds a popup";
    EXPECT_EQ(LiveLevels.load(), int(DeepestLevel)) << "levels alive with the cascade 127 deep";

    std::string help = HelpTextOf(DeepestLevel, 0);
    EXPECT_EQ(help, ChainFolder(int(DeepestLevel))) << "the help text of the deepest entry";
    EXPECT_EQ(help.size(), LongestPath);
    // Right on the last entry opens nothing and keeps the cascade
    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT, CascadeDriver::StepTimeoutMs));
    WaitFor([] { return false; }, NothingHappensMs);
    EXPECT_EQ(LiveLevels.load(), int(DeepestLevel)) << "a level was made below level 127";
    EXPECT_TRUE(driver.host.MenuTracked());
    EXPECT_EQ(CascadeDriver::Level(DeepestLevel), deepest);
    ASSERT_TRUE(driver.CloseMenu());
}

} // namespace
