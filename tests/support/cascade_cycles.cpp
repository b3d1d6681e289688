/*
 * Repeats whole menu interactions with real input and checks that they leave no resources behind.
 * CascadeCycle and ItemMenuCycle each open and dismiss one menu; RunCycles calls such a cycle many
 * times and compares probe samples taken before and after. CycleTest supplies what they share:
 * PrepareCycles starts the host and builds the folder tree once per suite, SetUp installs the
 * settings for each test, and FinishCycles clears up.
 */
#include "cascade_cycles.h"
#include "thread_stacks.h"
#include "wine_support.h"
#include "commands/item_context_menu.h"
#include "base/module_state.h"
#include "settings/settings.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD SettleTimeoutMs = 15000;
constexpr DWORD MemorySettleMs = 3000;
constexpr char MenuWindowClass[] = "#32768";

// A menu tracked by a thread other than the host's: the entry's own menu.
HWND ForeignMenuWindow(DWORD hostThread)
{
    // Passing the window found last makes the search go on behind it, so hidden menu windows and
    // those of the host's thread are stepped over.
    for (HWND window = FindWindowExA(nullptr, nullptr, MenuWindowClass, nullptr); window;
         window = FindWindowExA(nullptr, window, MenuWindowClass, nullptr))
        if (IsWindowVisible(window) && GetWindowThreadProcessId(window, nullptr) != hostThread)
            return window;
    return nullptr;
}

// The search covers the top-level windows of the whole desktop, not just this process, so a second
// run on the same desktop would be seen here too.
bool PlaceholdersShown()
{
    for (HWND window = FindWindowExA(nullptr, nullptr, PlaceholderClassName, nullptr); window;
         window = FindWindowExA(nullptr, window, PlaceholderClassName, nullptr))
        if (IsWindowVisible(window))
            return true;
    return false;
}

} // namespace

std::string BuildCycleTree(const std::string& fixtureName)
{
    std::string root = FreshFixtureFolder(fixtureName);
    BuildTree(root, { "one\\", "alpha.txt", "beta.txt", "one\\two\\", "one\\note.txt", "one\\two\\three\\",
                      "one\\two\\leaf.txt", "one\\two\\three\\end.txt" });
    return root;
}

void UseCycleSettings()
{
    // Starts from a default record, so settings left by an earlier test do not carry over.
    SettingsRecord settings;
    settings.UseExtensions = 1;
    lstrcpyA(settings.ExtensionList, "txt");
    ReplaceSettings(settings);
}

::testing::AssertionResult CascadeCycle(CascadeDriver& driver, const std::string& root)
{
    ::testing::AssertionResult opened = driver.OpenCascadeDown(root, { "one", "two" });
    // Level(3) can be used without a null check because OpenCascadeDown succeeds only after "two"
    // on level 2 has opened its level.
    if (opened && CascadeDriver::PositionOf(CascadeDriver::Level(3)->menu, "three") < 0)
        opened = ::testing::AssertionFailure() << "level 3 does not list three";
    ::testing::AssertionResult closed = driver.CloseMenu();
    // The menu is closed in either case; a failure to open is reported in preference to one on
    // closing.
    return opened ? closed : opened;
}

::testing::AssertionResult ItemMenuCycle(CascadeDriver& driver, const std::string& root, UINT32 depth)
{
    std::vector<std::string> folders;
    if (depth > 1)
        folders.push_back("one");
    ::testing::AssertionResult step = driver.OpenCascadeDown(root, folders);
    const char* file = depth > 1 ? "note.txt" : "alpha.txt";
    MenuLevel* level = step ? CascadeDriver::Level(depth) : nullptr;
    int position = level ? CascadeDriver::PositionOf(level->menu, file) : -1;
    if (step && position < 0)
        step = ::testing::AssertionFailure() << "level " << depth << " has no " << file;
    if (step)
        step = driver.Highlight(depth, position);
    RECT rect = {};
    if (step && !MenuItemScreenRect(level->menu, position, &rect))
        step = ::testing::AssertionFailure() << "no rectangle for " << file;
    // Closes the host's menu before giving up, so that the next cycle does not start with one
    // still open.
    if (!step) {
        driver.CloseMenu();
        return step;
    }
    SendClick({ (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 }, true);
    DWORD hostThread = driver.host.ThreadId();
    HWND shown = nullptr;
    // The result of the wait is not needed: `shown` stays null when time runs out, and the check
    // of `menu` below catches that.
    WaitFor([&] { return (shown = ForeignMenuWindow(hostThread)) != nullptr; }, SettleTimeoutMs);
    HMENU menu = shown ? reinterpret_cast<HMENU>(SendMessageA(shown, MN_GETHMENU, 0, 0)) : nullptr;
    if (!menu) {
        PrintThreadStacks("no entry's menu was shown");
        driver.CloseMenu();
        return ::testing::AssertionFailure() << "no context menu of " << file << " was shown";
    }
    // "Copy" must be there and "Treelace" must not, which tells the entry's own menu from the
    // host's. A mismatch is only noted, so the menu is still dismissed below before it is
    // returned.
    if (FindMenuItem(menu, "Copy") < 0 || FindMenuItem(menu, "Treelace") >= 0)
        step = ::testing::AssertionFailure() << "the menu of " << file << " reads " << ::testing::PrintToString(MenuItemTexts(menu));
    SendKeyPress(VK_ESCAPE);
    // Three things have to be over together: the pending flag, the placeholder windows and the
    // menu on the other thread.
    bool ended = WaitFor([&] {
        return !ItemMenuPending && !PlaceholdersShown() && !ForeignMenuWindow(hostThread);
    }, SettleTimeoutMs);
    if (!driver.host.WaitForMenuEnd(SettleTimeoutMs))
        return ::testing::AssertionFailure() << "the host's menu did not end after the right click";
    if (!ended) {
        PrintThreadStacks("the entry's menu did not go");
        return ::testing::AssertionFailure() << "the context menu of " << file << " did not go: pending "
                                             << ItemMenuPending.load() << ", placeholders " << PlaceholdersShown();
    }
    return step;
}

::testing::AssertionResult RunCycles(const std::function<::testing::AssertionResult(int)>& cycle, int warmUp,
                                     int count, SIZE_T privateSlack, LoopResult& result)
{
    // blocks of the warm-up that stay by design (the last menu's root lists,
    // the shell's caches) are in the baseline
    ResourceProbe probe;
    // Without the malloc spy there would be no block counts to compare, so the run fails at once.
    if (!probe.Counting())
        return ::testing::AssertionFailure() << "the malloc spy could not be registered";
    for (int i = 0; i < warmUp; ++i) {
        ::testing::AssertionResult done = cycle(i);
        if (!done)
            return done << " (warm-up run " << i << ")";
    }
    result.baseline = probe.Quiet(SettleTimeoutMs);
    DWORD start = GetTickCount();
    // The loop counts in `result`, so after a failure it still holds the number of completed runs.
    // Run numbers go on from the warm-up: with 15 warm-up runs the first measured one is number
    // 15.
    for (result.cycles = 0; result.cycles < count; ++result.cycles) {
        ::testing::AssertionResult done = cycle(warmUp + result.cycles);
        if (!done)
            return done << " (run " << result.cycles << " of " << count << ")";
    }
    result.elapsedMs = GetTickCount() - start;
    bool settledAgain = probe.WaitForBaseline(result.baseline, SettleTimeoutMs, result.after);
    if (!settledAgain) {
        PrintThreadStacks("the counts did not come back after the runs");
        return ::testing::AssertionFailure() << "after " << count << " runs: " << Describe(result.after)
                                             << "; baseline " << Describe(result.baseline);
    }
    // freed memory goes back to the system a little later than the threads
    // end; a leak never comes back down
    SIZE_T allowed = result.baseline.privateBytes + privateSlack;
    // Each poll overwrites `after`, so the check and the messages below use the last sample taken.
    WaitFor([&] {
        result.after = probe.Take();
        return result.after.privateBytes <= allowed;
    }, MemorySettleMs);
    if (result.after.privateBytes > allowed)
        return ::testing::AssertionFailure() << "private memory grew by "
                                             << (result.after.privateBytes - result.baseline.privateBytes) / 1024
                                             << " KB over " << count << " runs: " << Describe(result.after)
                                             << "; baseline " << Describe(result.baseline);
    return ::testing::AssertionSuccess();
}

void ReportCycles(const char* what, const LoopResult& result)
{
    std::printf("%s: %d runs in %lu s; baseline %s; after %s\n", what, result.cycles, result.elapsedMs / 1000,
                Describe(result.baseline).c_str(), Describe(result.after).c_str());
    std::fflush(stdout);
}

std::string CycleTest::root;

void CycleTest::PrepareCycles(const std::string& fixtureName, int watchdogSeconds)
{
    PrepareHost(watchdogSeconds);
    root = BuildCycleTree(fixtureName);
}

// The host goes first, so that it no longer uses the folders when they are deleted.
void CycleTest::FinishCycles()
{
    FinishHost();
    RemoveTree(root);
}

// The settings come after the base class's SetUp, so they stand whatever that has set.
void CycleTest::SetUp()
{
    HostTest::SetUp();
    UseCycleSettings();
}
