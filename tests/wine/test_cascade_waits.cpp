// Leaving a popup while it is still being filled: the first popup of the
// cascade lists a folder of thousands of subfolders, which takes seconds, and
// the user presses a key or points at another entry of the host's menu
// meanwhile. The menu thread stops waiting for the fill and the menu acts on
// the input as it would on any popup.
#include "base/module_state.h"
#include "menus/menu_session.h"
#include "menus/population.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/host_test.h"
#include "tests/support/kept_fixture.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 600;
// Enough subfolders that listing them takes seconds under Wine: the input
// below always reaches the menu while the fill is still going on.
constexpr int SlowFolders = 4000;

// Kept from run to run in the Wine prefix: making it takes a while.
std::string SlowFolder()
{
    std::vector<std::string> entries;
    char name[32];
    for (int i = 0; i < SlowFolders; ++i) {
        std::snprintf(name, sizeof name, "folder%04d\\", i);
        entries.push_back(name);
    }
    return KeptFixtureFolder("slow-fill", entries);
}

// The wait watches the keys from before it starts the worker: once the worker
// exists, a key pressed is one the wait must see.
std::atomic<int> WorkersStarted;

HANDLE CountedThreadStart(LPTHREAD_START_ROUTINE routine, void* parameter)
{
    HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, nullptr);
    ++WorkersStarted;
    return thread;
}

class CascadeWaits : public HostTest {
protected:
    static void SetUpTestSuite()
    {
        PrepareHost(WatchdogSeconds);
        slowFolder = SlowFolder();
    }
    static void TearDownTestSuite() { FinishHost(); }

    void SetUp() override
    {
        HostTest::SetUp();
        StartWorkerThread = CountedThreadStart;
    }
    void TearDown() override
    {
        HostTest::TearDown();
        StartWorkerThread = savedStarter;
    }

    // The host's menu of the slow folder, its Treelace entry highlighted and
    // the fill of level 1 started by the Right key: the menu thread is waiting.
    ::testing::AssertionResult StartSlowFill()
    {
        ::testing::AssertionResult opened = driver.OpenHostMenu(slowFolder);
        if (!opened)
            return opened;
        if (!driver.host.HighlightEntry("Treelace"))
            return ::testing::AssertionFailure() << "no Treelace entry could be highlighted";
        levelsBefore = LiveLevels;
        int workersBefore = WorkersStarted;
        if (!SendKeyPress(VK_RIGHT))
            return ::testing::AssertionFailure() << "the Right key could not be sent";
        if (!WaitFor([&] { return WorkersStarted > workersBefore; }, SettleTimeoutMs))
            return ::testing::AssertionFailure() << "no fill of level 1 started";
        return ::testing::AssertionSuccess();
    }

    // True once the cut-short level is freed and the menu thread is back in
    // the menu loop.
    bool FillLeft()
    {
        unsigned idle = driver.host.IdleCount();
        return WaitFor([&] { return LiveLevels == levelsBefore; }, SettleTimeoutMs) &&
               driver.host.WaitForIdleAfter(idle, SettleTimeoutMs);
    }

    bool TreelacePopupShown()
    {
        for (const ShownPopup& popup : driver.host.ShownPopups())
            if (popup.menu == TreelacePopup)
                return true;
        return false;
    }

    std::string Shown()
    {
        std::string text;
        for (const ShownPopup& popup : driver.host.ShownPopups())
            text += popup.menu == TreelacePopup    ? " [Treelace popup]"
                    : popup.menu == RootLevel.menu ? " [host menu]"
                                                   : " [other]";
        return text.empty() ? " none" : text;
    }

    static std::string slowFolder;
    WorkerThreadStarter savedStarter = StartWorkerThread;
    int levelsBefore = 0;
};

std::string CascadeWaits::slowFolder;

TEST_F(CascadeWaits, AKeyEndsTheWaitAndThenActsInTheMenu)
{
    struct Case { const char* name; WORD key; bool closesPopup; } cases[] = {
        { "Esc", VK_ESCAPE, true },
        { "Left", VK_LEFT, true },
        { "Up", VK_UP, false },
        { "Down", VK_DOWN, false },
    };
    // (no SCOPED_TRACE: its thread-local registry starts a thread of its own,
    // which the quiescence check would count)
    for (const Case& c : cases) {
        ASSERT_TRUE(StartSlowFill()) << c.name;
        ASSERT_TRUE(SendKeyPress(c.key)) << c.name;
        ASSERT_TRUE(FillLeft()) << c.name << ": the fill's wait did not end; " << LiveLevels - levelsBefore
                                << " levels alive";
        EXPECT_EQ(CascadeDriver::Level(1), nullptr) << c.name << ": the fill ran to its end and was published";
        EXPECT_TRUE(driver.host.MenuTracked()) << c.name << ": the key ended the whole menu";
        if (c.closesPopup) {
            EXPECT_TRUE(WaitFor([&] { return !TreelacePopupShown(); }, SettleTimeoutMs))
                << c.name << ": the Treelace popup is still on screen; shown:" << Shown();
            EXPECT_EQ(HighlightedMenuItem(RootLevel.menu), FindMenuItem(RootLevel.menu, "Treelace"))
                << c.name << ": the highlight left the Treelace entry";
        }
        EXPECT_TRUE(WaitFor([] { return BusyCursorCount == 0; }, SettleTimeoutMs))
            << c.name << ": busy count " << BusyCursorCount;
        ASSERT_TRUE(driver.CloseMenu()) << c.name;
    }
}

TEST_F(CascadeWaits, PointingAtAnotherHostEntryEndsTheWaitOfLevelOne)
{
    ASSERT_TRUE(StartSlowFill());
    HMENU hostMenu = RootLevel.menu;
    int other = FindMenuItem(hostMenu, "Treelace") == 0 ? 1 : 0;
    ASSERT_FALSE(MenuItemText(hostMenu, other).empty()) << "entry " << other << " of the host's menu is no command";
    RECT entry = {};
    ASSERT_TRUE(MenuItemScreenRect(hostMenu, other, &entry));
    POINT centre = { (entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2 };
    EXPECT_TRUE(CascadeDriver::HoldPointerUntil(centre, [&] { return LiveLevels == levelsBefore; }))
        << "the fill's wait did not end; " << LiveLevels - levelsBefore << " levels alive";
    EXPECT_EQ(CascadeDriver::Level(1), nullptr) << "the fill ran to its end and was published";
    EXPECT_TRUE(CascadeDriver::HoldPointerUntil(centre, [&] {
        return HighlightedMenuItem(hostMenu) == other && !OwnMenuActive;
    })) << "the host's entry under the pointer was not highlighted; entry " << HighlightedMenuItem(hostMenu)
        << " is";
    EXPECT_FALSE(TreelacePopupShown()) << "shown:" << Shown();
    EXPECT_EQ(CascadeDriver::Level(1), nullptr);
    EXPECT_TRUE(WaitFor([] { return BusyCursorCount == 0; }, SettleTimeoutMs)) << "busy count " << BusyCursorCount;
}

// A worker that fails and, like the real one, lets its level go the moment the
// wait has aborted it. The level lives alone in pages of its own that go with
// it, so any touch of the level by the wait after `abort` faults.
DWORD WINAPI FailThenDropLevelOnAbort(void* parameter)
{
    MenuLevel* level = static_cast<MenuLevel*>(parameter);
    HANDLE settled = level->settled;
    level->failed = 1;
    SetEvent(settled);
    while (!level->abort)
        YieldProcessor();
    VirtualFree(level, 0, MEM_RELEASE);
    CloseHandle(settled);
    return 0;
}

HANDLE DroppingThreadStart(LPTHREAD_START_ROUTINE, void* parameter)
{
    return CreateThread(nullptr, 0, FailThenDropLevelOnAbort, parameter, 0, nullptr);
}

TEST(FillWait, AnAbortedLevelIsNotTouchedAgain)
{
    constexpr int Rounds = 50;
    WorkerThreadStarter saved = StartWorkerThread;
    StartWorkerThread = DroppingThreadStart;
    for (int round = 0; round < Rounds; ++round) {
        void* pages = VirtualAlloc(nullptr, sizeof(MenuLevel), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        ASSERT_NE(pages, nullptr);
        MenuLevel* level = new (pages) MenuLevel();
        EXPECT_FALSE(PopulateLevel(level)) << "a failed worker's level was published, round " << round;
    }
    StartWorkerThread = saved;
}

} // namespace
