// Workers deciding whether their entries' popups offer the parent folder,
// while the menu thread keeps publishing and tearing down the other levels of
// the cascade: no worker may read a level that is being freed, and every
// answer counts the levels shown when it was given.
#include "base/module_state.h"
#include "menus/examine_entries.h"
#include "menus/worker_requests.h"
#include "settings/settings.h"
#include "shell/shell_idlist.h"
#include "tests/support/forwarding_folder.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace shell_test;

constexpr int WatchdogSeconds = 300;
constexpr DWORD SettleTimeoutMs = 15000;
constexpr int Checkers = 4;
constexpr UINT32 FirstTornLevel = Checkers + 1;
constexpr UINT32 TornLevels = 2;
constexpr int Rounds = 150;
// A comparison on a worker takes this long, so that a teardown meets one
// under way.
constexpr DWORD WorkerCompareMs = 1;
constexpr BYTE FreedByte = 0xDD;

// What a freed level holds where its folder was.
LPCITEMIDLIST FreedPointer()
{
    LPCITEMIDLIST pointer;
    std::memset(&pointer, FreedByte, sizeof pointer);
    return pointer;
}

// The desktop folder with a CompareIDs that notices lists of torn-down levels.
class WatchedDesktop final : public ForwardingFolder {
public:
    explicit WatchedDesktop(IShellFolder* real) : ForwardingFolder(real), menuThread(GetCurrentThreadId()) {}

    void Torn(LPCITEMIDLIST list)
    {
        std::lock_guard<std::mutex> hold(lock);
        shown.erase(list);
        torn.insert(list);
    }
    void Shown(LPCITEMIDLIST list)
    {
        std::lock_guard<std::mutex> hold(lock);
        shown.insert(list);
    }

    std::atomic<int> tornCompared{ 0 };    // a list of a torn-down level was compared
    std::atomic<int> shownCompared{ 0 };   // a list of a published level was compared

    STDMETHODIMP CompareIDs(LPARAM how, LPCITEMIDLIST first, LPCITEMIDLIST second) override
    {
        if (Count(first, second))
            return E_INVALIDARG;   // never handed on: the list may be gone
        if (GetCurrentThreadId() != menuThread)
            Sleep(WorkerCompareMs);
        HRESULT order = inner->CompareIDs(how, first, second);
        // torn down while the comparison read it
        Count(first, second);
        return order;
    }

private:
    // True when one of the lists belongs to a level torn down.
    bool Count(LPCITEMIDLIST first, LPCITEMIDLIST second)
    {
        std::lock_guard<std::mutex> hold(lock);
        for (LPCITEMIDLIST list : { first, second }) {
            if (list == FreedPointer() || torn.count(list)) {
                ++tornCompared;
                return true;
            }
        }
        for (LPCITEMIDLIST list : { first, second })
            if (shown.count(list))
                ++shownCompared;
        return false;
    }

    DWORD menuThread;
    std::mutex lock;
    std::set<LPCITEMIDLIST> shown, torn;
};

// The menu's owner as far as the workers' requests go.
LRESULT CALLBACK RequestOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WorkerRequestMessage())
        return AnswerWorkerRequest(wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// One worker in its second pass: its level lists one folder, its entry lies
// in another, whose level the menu thread keeps opening and tearing down.
struct Checker {
    MenuLevel level{};
    LPCITEMIDLIST entryTarget = nullptr;
    std::atomic<bool>* stop = nullptr;
    std::atomic<int> decisions{ 0 };
    std::atomic<int> parentOffered{ 0 };   // the parent's level was shown all along
};

DWORD WINAPI CheckerThread(void* parameter)
{
    Checker* checker = static_cast<Checker*>(parameter);
    CoInitialize(nullptr);
    while (!*checker->stop) {
        MenuItem record{};
        record.target = const_cast<LPITEMIDLIST>(checker->entryTarget);
        record.flags = SFGAO_FOLDER | SFGAO_FILESYSTEM;
        DecideSubmenu(record, &checker->level);
        if (record.flags & ShowParentEntry)
            ++checker->parentOffered;
        ++checker->decisions;
    }
    CoUninitialize();
    return 0;
}

class ParentEntryChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        AttachLibraryCode();
        root = FreshFixtureFolder("parent-entry-checks");
        for (const char* folder : { "listed", "parent", "parent\\entry" })
            CreateDirectoryA((root + "\\" + folder).c_str(), nullptr);
    }
    static void TearDownTestSuite() { RemoveTree(root); }

    static std::string root;
    ComScope com;
};

std::string ParentEntryChecks::root;

TEST_F(ParentEntryChecks, WorkersNeverReadLevelsTornDownMeanwhile)
{
    SettingsChange includeParent([](SettingsRecord& r) { r.IncludeParent = 1; });
    List listed = AbsoluteList(root + "\\listed");
    List parent = AbsoluteList(root + "\\parent");
    List entry = AbsoluteList(root + "\\parent\\entry");
    ASSERT_TRUE(listed && parent && entry);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RequestOwnerProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TreelaceRequestOwner";
    RegisterClassA(&windowClass);
    HWND owner = CreateWindowExA(0, windowClass.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 windowClass.hInstance, nullptr);
    ASSERT_NE(owner, nullptr);
    HWND savedOwner = MenuOwnerWindow;
    MenuOwnerWindow = owner;
    IShellFolder* realDesktop = DesktopFolder;
    WatchedDesktop watched(realDesktop);
    DesktopFolder = &watched;

    for (auto& slot : LevelTable)
        slot = nullptr;
    LevelTable[0] = &RootLevel;
    // the highlight is in the deepest torn-down level: every check walks them all
    CurrentItemId = MakeItemCommandId(FirstTornLevel + TornLevels - 2, 0);

    std::atomic<bool> stop{ false };
    Checker checkers[Checkers];
    HANDLE threads[Checkers] = {};
    for (int i = 0; i < Checkers; ++i) {
        Checker& c = checkers[i];
        c.level.levelNumber = UINT32(i + 1);
        c.level.folder = listed.get();
        c.level.done = 1;
        c.entryTarget = entry.get();
        c.stop = &stop;
        LevelTable[i + 1] = &c.level;
    }

    // A torn-down level is kept, filled with what freed memory may hold, so
    // that a read of it is seen rather than a crash.
    std::vector<MenuLevel*> torn;
    std::vector<LPITEMIDLIST> tornLists;
    auto open = [&] {
        for (UINT32 k = FirstTornLevel; k < FirstTornLevel + TornLevels; ++k) {
            MenuLevel* level = new MenuLevel{};
            level->levelNumber = k;
            level->folder = IdListCopy(parent.get());
            level->done = 1;
            watched.Shown(level->folder);
            LevelTable[k] = level;
        }
    };
    auto tearDown = [&] {
        for (UINT32 k = FirstTornLevel; k < FirstTornLevel + TornLevels; ++k) {
            MenuLevel* level = LevelTable[k];
            level->abort = 1;
            LevelTable[k] = nullptr;
            watched.Torn(level->folder);
            tornLists.push_back(level->folder);
            std::memset(static_cast<void*>(level), FreedByte, sizeof *level);
            torn.push_back(level);
        }
    };
    auto decisions = [&] {
        int total = 0;
        for (const Checker& c : checkers)
            total += c.decisions;
        return total;
    };

    open();
    for (int i = 0; i < Checkers; ++i) {
        threads[i] = CreateThread(nullptr, 0, CheckerThread, &checkers[i], 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    bool progressed = true;
    for (int round = 0; round < Rounds && progressed; ++round) {
        // the workers decide a few times with the levels shown; then the
        // levels go while the workers are at their next decision
        int before = decisions();
        progressed = WaitFor([&] { return decisions() >= before + Checkers; }, SettleTimeoutMs, 1);
        tearDown();
        open();
    }
    stop = true;
    bool ended = WaitFor([&] { return WaitForMultipleObjects(Checkers, threads, TRUE, 0) == WAIT_OBJECT_0; },
                         SettleTimeoutMs, 1);
    EXPECT_TRUE(progressed) << "the workers' checks stopped at " << decisions();
    EXPECT_TRUE(ended) << "a worker did not end";
    EXPECT_EQ(watched.tornCompared.load(), 0) << "workers compared lists of levels torn down";
    EXPECT_GT(watched.shownCompared.load(), 0) << "the shown levels were never compared";
    for (int i = 0; i < Checkers; ++i)
        EXPECT_EQ(checkers[i].parentOffered.load(), 0)
            << "worker " << i << " offered a parent that was on screen, in " << checkers[i].parentOffered.load()
            << " of " << checkers[i].decisions.load() << " decisions";

    for (HANDLE thread : threads)
        if (thread)
            CloseHandle(thread);
    tearDown();
    for (MenuLevel* level : torn)
        delete level;
    for (LPITEMIDLIST list : tornLists)
        FreeShellBlock(list);
    for (auto& slot : LevelTable)
        slot = nullptr;
    CurrentItemId = 0;
    DesktopFolder = realDesktop;
    MenuOwnerWindow = savedOwner;
    DestroyWindow(owner);
}

} // namespace
