// The library's worker threads are single-threaded apartments, and what runs
// on them may make windows there (a namespace extension's hidden window, COM's
// own once something is marshalled, a folder's notification window). While a
// worker waits, those windows must answer: a thread that sends to them (and
// every broadcast reaches all top-level windows) hangs until they do. On the
// linked library code under Wine.
#include "base/module_state.h"
#include "menus/population.h"
#include "menus/ready_worker.h"
#include "menus/worker_requests.h"
#include "settings/settings.h"
#include "shell/item_description.h"
#include "shell/shell_idlist.h"
#include "tests/support/forwarding_folder.h"
#include "tests/support/import_patch.h"
#include "tests/support/stand_in_desktop.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <atomic>
#include <string>

namespace {

using namespace shell_test;

constexpr int WatchdogSeconds = 300;
constexpr DWORD SettleTimeoutMs = 15000;
// Only a watchdog: a thread that answers its windows does so at once.
constexpr DWORD AnswerTimeoutMs = 10000;
constexpr char ExtensionWindowClass[] = "TreelaceTestExtensionWindow";
constexpr char OwnerWindowClass[] = "TreelaceTestWorkerOwner";
constexpr UINT ProbeMessage = WM_APP + 1;
constexpr LRESULT ProbeAnswer = 0x51A7;

LRESULT CALLBACK ExtensionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == ProbeMessage)
        return ProbeAnswer;
    return DefWindowProcA(window, message, wParam, lParam);
}

// A hidden top-level window of the class on the calling thread; it goes with
// the thread.
HWND MakeWindow(const char* className, WNDPROC procedure)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);   // already registered by an earlier one
    return CreateWindowExA(0, className, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, windowClass.hInstance,
                           nullptr);
}

// The window made on another thread, and that thread.
struct MadeWindow {
    std::atomic<HWND> window{ nullptr };
    std::atomic<DWORD> thread{ 0 };

    void MakeOnce()
    {
        if (window)
            return;
        thread = GetCurrentThreadId();
        window = MakeWindow(ExtensionWindowClass, ExtensionWindowProc);   // as an extension makes one
    }
};

::testing::AssertionResult Answers(HWND window)
{
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, ProbeMessage, 0, 0, SMTO_NORMAL, AnswerTimeoutMs, &answer))
        return ::testing::AssertionFailure() << "the window on the waiting worker did not answer (error "
                                             << GetLastError() << ", watchdog " << AnswerTimeoutMs << " ms)";
    if (LRESULT(answer) != ProbeAnswer)
        return ::testing::AssertionFailure() << "the window answered " << answer;
    return ::testing::AssertionSuccess();
}

bool Running(HANDLE thread)
{
    return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

// The level's folder: makes a window on the thread that lists it.
class WindowOnListing final : public ForwardingFolder {
public:
    using ForwardingFolder::ForwardingFolder;
    MadeWindow made;

    STDMETHODIMP EnumObjects(HWND window, SHCONTF flags, IEnumIDList** children) override
    {
        made.MakeOnce();
        return inner->EnumObjects(window, flags, children);
    }
};

// The menu's owner as far as its workers go: answers their requests and
// counts the busy cursor's ends, which a worker posts once its second pass
// is over.
std::atomic<int> BusyEnds;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WorkerRequestMessage())
        return AnswerWorkerRequest(wParam, lParam);
    if (message == BusyCursorMessage) {
        ++BusyEnds;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class WorkerWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        AttachLibraryCode();
        root = FreshFixtureFolder("worker-windows");
        for (const char* folder : { "listed", "listed\\inner", "listed\\inner\\deeper", "listed\\leaf" })
            CreateDirectoryA((root + "\\" + folder).c_str(), nullptr);
        WriteFile(root + "\\listed\\file.txt");
    }
    static void TearDownTestSuite() { RemoveTree(root); }

    void SetUp() override { ReplaceSettings(SettingsRecord()); }
    void TearDown() override { DismissReadyWorker(); }

    static std::string root;
    ComScope com;
};

std::string WorkerWindows::root;

TEST_F(WorkerWindows, AnOpenLevelsWorkerAnswersItsThreadsWindowsAfterTheSecondPass)
{
    List list = AbsoluteList(root + "\\listed");
    ASSERT_NE(list, nullptr);
    IShellFolder* real = BindToFolder(DesktopFolder, list.get());
    ASSERT_NE(real, nullptr);
    WindowOnListing levelFolder(real);
    IShellFolder* realDesktop = DesktopFolder;
    StandInDesktop desktop(realDesktop, list.get(), &levelFolder);
    HWND owner = MakeWindow(OwnerWindowClass, OwnerProc);
    ASSERT_NE(owner, nullptr);
    HWND savedOwner = MenuOwnerWindow;
    MenuOwnerWindow = owner;
    DesktopFolder = &desktop;
    BusyEnds = 0;
    int levelsBefore = LiveLevels;

    MenuLevel* level = NewLevel();
    ASSERT_NE(level, nullptr);
    level->folder = IdListCopy(list.get());
    level->folderFlags = SFGAO_FOLDER | SFGAO_FILESYSTEM;
    level->levelNumber = 1;
    level->menu = CreatePopupMenu();
    HMENU popup = level->menu;
    CurrentItemId = 0;
    bool published = PopulateLevel(level);
    HANDLE worker = levelFolder.made.thread ? OpenThread(SYNCHRONIZE, FALSE, levelFolder.made.thread) : nullptr;
    bool passOver = published && WaitFor([] { return BusyEnds > 0; }, SettleTimeoutMs);

    // the level stays open: its worker waits for it to be left
    ::testing::AssertionResult answered = ::testing::AssertionFailure() << "not asked";
    if (passOver && levelFolder.made.window)
        answered = Answers(levelFolder.made.window);
    bool stillOpen = LiveLevels == levelsBefore + 1 && Running(worker);
    if (published)
        level->abort = 1;
    bool ended = worker && WaitFor([&] { return !Running(worker); }, SettleTimeoutMs);
    bool freed = WaitFor([&] { return LiveLevels == levelsBefore; }, SettleTimeoutMs);

    DesktopFolder = realDesktop;
    MenuOwnerWindow = savedOwner;
    DestroyWindow(owner);
    DestroyMenu(popup);
    if (worker)
        CloseHandle(worker);
    real->Release();
    ASSERT_TRUE(published) << "the level was not filled";
    ASSERT_NE(levelFolder.made.window.load(), nullptr) << "the level's folder was never listed";
    EXPECT_NE(levelFolder.made.thread.load(), GetCurrentThreadId()) << "the folder was listed on the menu thread";
    ASSERT_TRUE(passOver) << "the worker never ended the busy cursor of its second pass";
    EXPECT_TRUE(answered);
    EXPECT_TRUE(stillOpen) << "the message ended the level's worker before the level was left";
    EXPECT_EQ(BusyEnds.load(), 1) << "the busy cursor was ended more than once";
    EXPECT_TRUE(ended) << "the worker did not end once the level was left";
    EXPECT_TRUE(freed) << "the level was not freed";
}

// Patched into the library's import of SHGetDesktopFolder: the ready thread's
// first look at the namespace makes a window there.
using DesktopFolderFunction = HRESULT(WINAPI*)(IShellFolder**);
DesktopFolderFunction RealGetDesktopFolder;
DWORD TestThread;
MadeWindow ReadyThreadWindow;

HRESULT WINAPI WindowMakingGetDesktopFolder(IShellFolder** folder)
{
    if (GetCurrentThreadId() != TestThread)
        ReadyThreadWindow.MakeOnce();
    return RealGetDesktopFolder(folder);
}

struct Work {
    std::atomic<DWORD> threadId{ 0 };
};

DWORD WINAPI RecordThread(void* parameter)
{
    static_cast<Work*>(parameter)->threadId = GetCurrentThreadId();
    return 0;
}

TEST_F(WorkerWindows, TheReadyThreadAnswersItsWindowsWhileItWaitsForWork)
{
    TestThread = GetCurrentThreadId();
    ImportPatch patch("shell32.dll", "SHGetDesktopFolder", reinterpret_cast<void*>(WindowMakingGetDesktopFolder));
    ASSERT_TRUE(patch.Installed());
    RealGetDesktopFolder = reinterpret_cast<DesktopFolderFunction>(patch.Original());
    KeepWorkerReady();
    ASSERT_TRUE(WorkerIsReady());
    ASSERT_TRUE(WaitFor([] { return ReadyThreadWindow.window != nullptr; }, SettleTimeoutMs))
        << "the ready thread did not look at the namespace";
    HANDLE ready = OpenThread(SYNCHRONIZE, FALSE, ReadyThreadWindow.thread);
    ASSERT_NE(ready, nullptr);

    EXPECT_TRUE(Answers(ReadyThreadWindow.window));
    // the message ended neither the wait nor the thread: the next work runs there
    EXPECT_TRUE(WorkerIsReady()) << "the ready thread stopped waiting";
    Work work;
    HANDLE thread = StartOnReadyWorker(RecordThread, &work);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(WaitFor([&] { return work.threadId != 0; }, SettleTimeoutMs)) << "the work never ran";
    EXPECT_EQ(work.threadId.load(), ReadyThreadWindow.thread.load()) << "the work ran on another thread";
    EXPECT_EQ(WaitForSingleObject(ready, SettleTimeoutMs), WAIT_OBJECT_0) << "the thread outlived its work";
    CloseHandle(thread);
    CloseHandle(ready);
}

} // namespace
