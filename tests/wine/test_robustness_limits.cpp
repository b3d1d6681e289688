// The cascade at the edges of what it can hold, through the host with real
// input: a folder chain deeper than the level table, and names and paths as
// long as the 260-byte buffers allow and longer.
#include "menus/menu_model.h"
#include "server/module_state.h"
#include "settings/settings.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr DWORD SettleTimeoutMs = 15000;
// Short enough that the folder listed by level 127 still has a path of at
// most 259 characters, the most Wine's shell takes; the chain goes on below.
constexpr char ChainRoot[] = "C:\\tl";
constexpr char ChainLink[] = "\\d";
constexpr int ChainDepth = 130;
constexpr UINT32 DeepestLevel = LevelCount - 1;
constexpr size_t LongestPath = ItemNameSize - 1;
// The longest name a Linux file system stores (the Wine drive lies on one).
constexpr size_t LongestFileName = 255;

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
    std::wstring path(ChainRoot, ChainRoot + std::strlen(ChainRoot));
    for (int i = 0; i <= ChainDepth; ++i) {
        if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
        path += L"\\d";
    }
    return true;
}

bool CreateFileWide(const std::string& path)
{
    std::wstring wide(path.begin(), path.end());
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

std::string StatusTextAfterHighlight(CascadeDriver& driver, UINT32 level, int position)
{
    if (!driver.Highlight(level, position))
        return "<not highlighted>";
    std::string text;
    WaitFor([&] { return !(text = driver.host.StatusText()).empty() && text != "Treelace options..."; },
            SettleTimeoutMs);
    return text;
}

class RobustnessLimits : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    void SetUp() override
    {
        baseline = Measure();
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }
    void TearDown() override
    {
        driver.Stop();
        EXPECT_TRUE(WaitForQuiescence(baseline, SettleTimeoutMs))
            << Measure().threads << " threads (were " << baseline.threads << "), " << Measure().levels << " levels, "
            << Measure().popups << " popups left";
        ReplaceSettings(SettingsRecord());
    }

    ComScope com;
    CascadeDriver driver;
    Quiescence baseline{};
};

TEST_F(RobustnessLimits, AChainDeeperThanTheTableStopsAtLevel127)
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

    std::string help = StatusTextAfterHighlight(driver, DeepestLevel, 0);
    EXPECT_EQ(help, ChainFolder(int(DeepestLevel))) << "the help text of the deepest entry";
    EXPECT_EQ(help.size(), LongestPath);
    // Right on the last entry opens nothing and keeps the cascade
    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT, CascadeDriver::StepTimeoutMs));
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(LiveLevels.load(), int(DeepestLevel)) << "a level was made below level 127";
    EXPECT_TRUE(driver.host.MenuTracked());
    EXPECT_EQ(CascadeDriver::Level(DeepestLevel), deepest);
    ASSERT_TRUE(driver.CloseMenu());
}

TEST_F(RobustnessLimits, NamesAndPathsAtAndPastTheBuffers)
{
    std::string root = FreshFixtureFolder("long-names");
    // a file whose full path fills the 260-byte buffers exactly
    std::string exact = root + "\\" + std::string(LongestPath - root.size() - 1 - 4, 'e') + ".txt";
    ASSERT_EQ(exact.size(), LongestPath);
    std::string longName = std::string(LongestFileName - 4, 'n') + ".txt";
    std::string tooLong = root + "\\" + longName;
    ASSERT_TRUE(CreateFileWide(exact)) << exact;
    ASSERT_TRUE(CreateFileWide(tooLong)) << "a name of " << longName.size() << " bytes";
    SettingsRecord settings;
    settings.UseExtensions = 1;
    lstrcpyA(settings.ExtensionList, "txt");
    ReplaceSettings(settings);

    ASSERT_TRUE(driver.OpenHostMenu(root));
    ASSERT_TRUE(driver.OpenTreelace());
    MenuLevel* level = CascadeDriver::Level(1);
    std::vector<std::string> names = CascadeDriver::EntryNames(level->menu);
    std::string exactName = exact.substr(root.size() + 1);
    ASSERT_EQ(names, (std::vector<std::string>{ exactName, longName, "", "C:\\treelace-tests" }));
    for (int p = 0; p < 2; ++p) {
        RECT rect = {};
        ASSERT_TRUE(MenuItemScreenRect(level->menu, p, &rect));
        EXPECT_GT(rect.right - rect.left, 200) << "entry " << p << " was measured " << rect.right - rect.left
                                               << " wide for a name of " << names[size_t(p)].size() << " bytes";
    }
    EXPECT_EQ(StatusTextAfterHighlight(driver, 1, 0), exact) << "a path of 259 bytes is shown whole";
    std::string cut = StatusTextAfterHighlight(driver, 1, 1);
    EXPECT_EQ(cut, tooLong.substr(0, LongestPath)) << "a path of " << tooLong.size() << " bytes is cut to the buffer";
    ASSERT_TRUE(driver.CloseMenu());
    DeleteFileW(std::wstring(tooLong.begin(), tooLong.end()).c_str());
    RemoveTree(root);
}

} // namespace
