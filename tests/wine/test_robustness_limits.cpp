// Names and paths as long as the 260-byte buffers allow and longer, through
// the host with real input: listed, measured and shown as help text.
#include "menus/menu_model.h"
#include "settings/settings.h"
#include "tests/host/menu_reading.h"
#include "tests/support/host_test.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 300;
// One byte of ItemNameSize is kept for the terminator, so a 260-byte buffer holds a path of 259
// bytes.
constexpr size_t LongestPath = ItemNameSize - 1;
// The longest name a Linux file system stores (the Wine drive lies on one).
constexpr size_t LongestFileName = 255;

// Each byte becomes one wide character, which suits only ASCII paths such as the ones built here.
// A file of the same name is emptied.
bool CreateFileWide(const std::string& path)
{
    std::wstring wide(path.begin(), path.end());
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

class RobustnessLimits : public HostTest {
protected:
    static void SetUpTestSuite() { PrepareHost(WatchdogSeconds); }
    static void TearDownTestSuite() { FinishHost(); }
};

TEST_F(RobustnessLimits, NamesAndPathsAtAndPastTheBuffers)
{
    std::string root = FreshFixtureFolder("long-names");
    // a file whose full path fills the 260-byte buffers exactly
    std::string exact = root + "\\" + std::string(LongestPath - root.size() - 1 - 4, 'e') + ".txt";
    ASSERT_EQ(exact.size(), LongestPath);
    // 251 letters and the 4 bytes of ".txt" make 255. With the root and a backslash in front, the
    // full path is longer than LongestPath.
    std::string longName = std::string(LongestFileName - 4, 'n') + ".txt";
    std::string tooLong = root + "\\" + longName;
    ASSERT_TRUE(CreateFileWide(exact)) << exact;
    ASSERT_TRUE(CreateFileWide(tooLong)) << "a name of " << longName.size() << " bytes";
    // Both names end in txt, so the extension filter lets both files into the menu.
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
    // Only the two files are measured. The empty name and the folder entry after them are short.
    for (int p = 0; p < 2; ++p) {
        RECT rect = {};
        ASSERT_TRUE(MenuItemScreenRect(level->menu, p, &rect));
        EXPECT_GT(rect.right - rect.left, 200) << "entry " << p << " was measured " << rect.right - rect.left
                                               << " wide for a name of " << names[size_t(p)].size() << " bytes";
    }
    EXPECT_EQ(HelpTextOf(1, 0), exact) << "a path of 259 bytes is shown whole";
    // The first 259 bytes must survive unchanged: the text is cut at the end, neither dropped nor
    // abbreviated.
    std::string cut = HelpTextOf(1, 1);
    EXPECT_EQ(cut, tooLong.substr(0, LongestPath)) << "a path of " << tooLong.size() << " bytes is cut to the buffer";
    ASSERT_TRUE(driver.CloseMenu());
    // The overlong path goes first, through the same wide spelling that created it, so RemoveTree
    // is left with paths that fit.
    DeleteFileW(std::wstring(tooLong.begin(), tooLong.end()).c_str());
    RemoveTree(root);
}

} // namespace
