// Snugbar's hand-over with the shell's process, which this program plays (it
// owns "Progman" and a folder window whose status bar another procedure has
// subclassed before fitting comes): a shell that never maps the library, an
// acknowledgement left over from an earlier load, the other subclass kept in
// the chain, and texts set in wide characters as the NT shell sets them.
#include "snugbar_fixture.h"
#include "snugbar_run.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <atomic>
#include <functional>

using namespace snugbar_test;

namespace {

::testing::Environment* const Registry = ::testing::AddGlobalTestEnvironment(new SnugbarRegistry);

// How long the test lets Snugbar take: twice its own bound on its wait.
constexpr DWORD BoundedRunMs = 2 * SnugbarBoundMs;
constexpr int WatchdogSeconds = 180;

// Waits without handling a message, so that the hook cannot run on this thread.
bool WaitQuietly(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(10);
    }
    return true;
}

// Messages that other threads send to the shell's window, as the real shell
// gets them all the time: each one runs the hooks set on the shell's thread
// (a thread sending only to its own windows may not see a hook set meanwhile).
class ShellTraffic {
public:
    explicit ShellTraffic(HWND window) : window(window)
    {
        thread = CreateThread(nullptr, 0, Send, this, 0, nullptr);
    }
    ~ShellTraffic()
    {
        stop = true;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    ShellTraffic(const ShellTraffic&) = delete;
    ShellTraffic& operator=(const ShellTraffic&) = delete;

private:
    static DWORD WINAPI Send(void* self)
    {
        auto* traffic = static_cast<ShellTraffic*>(self);
        while (!traffic->stop) {
            DWORD_PTR ignored = 0;
            SendMessageTimeoutA(traffic->window, WM_NULL, 0, 0, SMTO_NORMAL, 200, &ignored);
            Sleep(10);
        }
        return 0;
    }
    HWND window;
    HANDLE thread = nullptr;
    std::atomic<bool> stop{ false };
};

struct Shell {
    HWND progman = nullptr;
    FolderWindow folder;
    bool installed = false;
};

Shell& TheShell()
{
    static Shell shell;
    return shell;
}

// The subclass that the shell or another extension put on the bar first.
WNDPROC SubclassedFrom = nullptr;
LONG TextsSeenBySubclass = 0;

LRESULT CALLBACK OtherSubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == SB_SETTEXTA || message == SB_SETTEXTW)
        ++TextsSeenBySubclass;
    return CallWindowProcA(SubclassedFrom, window, message, wParam, lParam);
}

void CreateShell(Shell& shell)
{
    RegisterPlainClass("Progman");
    RegisterPlainClass("CabinetWClass");
    shell.progman = CreateWindowExA(0, "Progman", "Program Manager", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    shell.folder = CreateFolderWindow("CabinetWClass", 0, 600, {50, 100, -1},
                                      {"12 object(s)", "4.50KB", "My Computer"});
    SubclassedFrom = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(shell.folder.bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&OtherSubclassProc)));
}

class SnugbarHandOver : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CreateShell(TheShell());
    }
};

// The shell's thread never handles a message, so the library never comes:
// Snugbar gives up by itself with exit code 0 and takes its hook along.
TEST_F(SnugbarHandOver, AShellThatNeverMapsTheLibraryEndsTheWait)
{
    WriteRunDllOk(0);
    ChildProcess rundll;
    StartSnugbar(rundll);
    ASSERT_NE(rundll.Handle(), nullptr);
    bool ended = WaitForSingleObject(rundll.Handle(), BoundedRunMs) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "rundll32 still waits for the shell after " << BoundedRunMs << " ms";
    if (ended) {
        EXPECT_EQ(rundll.ExitCode(), 0u);
    }
    rundll.End();
    EXPECT_EQ(ReadRunDllOk(), 0);

    // with the hook gone, messages to the shell's thread map nothing
    {
        ShellTraffic traffic(TheShell().progman);
        WaitFor([] { return MappedLibrary() != nullptr; }, 1000);
    }
    EXPECT_EQ(MappedLibrary(), nullptr) << "the library was mapped after Snugbar had given up";
}

// A 1 from an earlier load (an installer that no Snugbar acknowledged) must
// not end the wait: Snugbar clears it before hooking, so it goes to 0 while
// the library is not yet here, and Snugbar ends only on the installer's 1.
TEST_F(SnugbarHandOver, ALeftOverAcknowledgementIsClearedBeforeTheHook)
{
    Shell& shell = TheShell();
    ASSERT_EQ(MappedLibrary(), nullptr) << "the library is in this process before Snugbar ran";
    WriteRunDllOk(1);
    RunDllOkWatcher watcher;
    ChildProcess rundll;
    StartSnugbar(rundll);
    ASSERT_NE(rundll.Handle(), nullptr);

    // this thread handles no message yet: the 0 can only be Snugbar's own
    bool cleared = WaitQuietly([] { return ReadRunDllOk() == 0; }, ShellStartupMs);
    EXPECT_TRUE(cleared) << "RunDLLOK stayed " << ReadRunDllOk();
    EXPECT_EQ(MappedLibrary(), nullptr);

    // Ending well within Snugbar's own bound, it ended on a 1: once the left-over
    // was cleared, only the installer in this process writes one. That 1 lives
    // only until Snugbar's next look, so the watcher need not catch it.
    static_assert(ShellStartupMs < SnugbarBoundMs, "the wait must end before Snugbar's own bound");
    ShellTraffic traffic(shell.progman);
    bool ended = WaitFor([&] { return !rundll.Running(); }, ShellStartupMs);
    EXPECT_TRUE(ended) << "rundll32 still waits; RunDLLOK is " << ReadRunDllOk();
    EXPECT_NE(MappedLibrary(), nullptr) << "Snugbar ended without the library coming into the shell's process";
    rundll.End();
    std::vector<long> seen = watcher.Stop();
    EXPECT_TRUE(seen.size() >= 2 && seen[0] == 1 && seen[1] == 0 && seen.back() == 0)
        << "RunDLLOK went " << DescribeSequence(seen);
    shell.installed = cleared && ended && MappedLibrary() != nullptr;
}

// The bar was subclassed by someone else before fitting came: that procedure
// still sees every message, and the bar is fitted all the same.
TEST_F(SnugbarHandOver, AnEarlierSubclassOfTheBarStaysInTheChain)
{
    Shell& shell = TheShell();
    ASSERT_TRUE(shell.installed) << "fitting was not installed; nothing to check";
    const void* procedure = reinterpret_cast<const void*>(GetWindowLongPtrA(shell.folder.bar, GWLP_WNDPROC));
    ASSERT_NE(procedure, reinterpret_cast<const void*>(&OtherSubclassProc)) << "the bar was not subclassed for fitting";

    LONG before = TextsSeenBySubclass;
    SetPartText(shell.folder, 0, "3 object(s) selected");
    Settle();
    EXPECT_EQ(TextsSeenBySubclass, before + 1) << "the earlier subclass was cut out of the chain";
    EXPECT_EQ(PartEdgesOf(shell.folder.bar), ExpectedEdges(shell.folder))
        << "got " << Describe(PartEdgesOf(shell.folder.bar));
}

// The NT shell sets its texts with SB_SETTEXTW.
TEST_F(SnugbarHandOver, WideTextsOfPartZeroRefit)
{
    Shell& shell = TheShell();
    ASSERT_TRUE(shell.installed) << "fitting was not installed; nothing to check";
    struct Step { int part; const wchar_t* text; bool refits; } steps[] = {
        { 1, L"1,024.50KB (Disk free space: 3.08GB)", false },
        { 0, L"27 object(s) (plus 3 hidden)", true },
        { 0, L"1 object(s)", true },
    };
    std::vector<int> current = PartEdgesOf(shell.folder.bar);
    for (const Step& step : steps) {
        char ansi[260] = {};
        WideCharToMultiByte(CP_ACP, 0, step.text, -1, ansi, sizeof ansi, nullptr, nullptr);
        shell.folder.texts[step.part] = ansi;
        SendMessageW(shell.folder.bar, SB_SETTEXTW, WPARAM(step.part), reinterpret_cast<LPARAM>(step.text));
        Settle();
        std::vector<int> fitted = ExpectedEdges(shell.folder);
        ASSERT_NE(fitted, current) << "the text \"" << ansi << "\" would not change the fit";
        std::vector<int> got = PartEdgesOf(shell.folder.bar);
        if (step.refits) {
            EXPECT_EQ(got, fitted) << "wide text of part 0 \"" << ansi << "\": got " << Describe(got);
            current = got;
        } else {
            EXPECT_EQ(got, current) << "wide text of part " << step.part << " alone refitted to " << Describe(got);
        }
    }
}

} // namespace
