// Status bar fitting end to end: this program plays the shell's process (it
// owns the "Progman" window and folder windows with status bars) and starts
// the real rundll32 with Treelace.dll,Snugbar. The library must come into this
// process through the hook alone, so nothing here loads it or runs its code.
#include "base/registry_names.h"
#include "snugbar_fixture.h"
#include "snugbar_run.h"
#include "tests/support/child_process.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <atomic>
#include <cstring>

using namespace snugbar_test;

namespace {

// Far beyond the wait's own step of 100 ms.
constexpr UINT SentMessageAnswerMs = 3000;

::testing::Environment* const Registry = ::testing::AddGlobalTestEnvironment(new SnugbarRegistry);

bool ProcessHasModule(DWORD processId, const std::string& path)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32First(snapshot, &entry); more && !found; more = Module32Next(snapshot, &entry))
        found = lstrcmpiA(entry.szExePath, path.c_str()) == 0;
    CloseHandle(snapshot);
    return found;
}

bool InModule(const void* address, HMODULE module)
{
    MEMORY_BASIC_INFORMATION info = {};
    return module && VirtualQuery(address, &info, sizeof info) && info.AllocationBase == module;
}

BOOL CALLBACK TakeFirstWindow(HWND window, LPARAM found)
{
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

const void* WindowProcOf(HWND window)
{
    return reinterpret_cast<const void*>(GetWindowLongPtrA(window, GWLP_WNDPROC));
}

TEST(SnugbarWithoutShell, EndsAtOnceWithExitCodeZero)
{
    StartWatchdog(240);
    ASSERT_EQ(FindWindowExA(nullptr, nullptr, "Progman", nullptr), nullptr)
        << "a Progman window exists before this test made one";
    DWORD start = GetTickCount();
    ChildProcess rundll;
    StartSnugbar(rundll);
    ASSERT_NE(rundll.Handle(), nullptr);
    DWORD waited = WaitForSingleObject(rundll.Handle(), ShellStartupMs);
    DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ(waited, DWORD(WAIT_OBJECT_0)) << "rundll32 still runs after " << elapsed << " ms without a shell";
    EXPECT_EQ(rundll.ExitCode(), 0u);
    EXPECT_LT(elapsed, 5000u) << "rundll32 took " << elapsed << " ms to give up";
    EXPECT_EQ(ReadRunDllOk(), 0) << "RunDLLOK changed without a shell";
    EXPECT_EQ(MappedLibrary(), nullptr) << "the library was mapped here without a shell window";
    rundll.End();
}

// The shell's process as the tests below find it after one Snugbar run.
struct Shell {
    bool installed = false;
    HWND progman = nullptr;
    FolderWindow folder;         // CabinetWClass, three parts
    FolderWindow narrow;         // CabinetWClass, texts wider than the bar
    FolderWindow tiny;           // CabinetWClass, part 1 alone wider than the bar
    FolderWindow longText;       // CabinetWClass, part 0 text of 600 bytes
    FolderWindow longerClass;    // CabinetWClassX
    FolderWindow shortClass;     // CabinetW: only a beginning of the name
    FolderWindow oneOrTwoOrFour[3];
};

Shell& TheShell()
{
    static Shell shell;
    return shell;
}

const std::vector<int> InitialEdges = {50, 100, -1};

std::vector<std::string> ExplorerTexts() { return {"12 object(s)", "4.50KB", "My Computer"}; }

void CreateShellWindows(Shell& shell)
{
    RegisterPlainClass("Progman");
    for (const char* name : {"CabinetWClass", "CabinetWClassX", "CabinetW"})
        RegisterPlainClass(name);
    shell.progman = CreateWindowExA(0, "Progman", "Program Manager", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    int y = 0;
    auto next = [&y] { int top = y; y += FolderWindowHeight + 4; return top; };
    shell.folder = CreateFolderWindow("CabinetWClass", next(), 600, InitialEdges, ExplorerTexts());
    shell.narrow = CreateFolderWindow("CabinetWClass", next(), 200, InitialEdges,
                                      {"3 object(s) (plus 2 hidden)", "1.21MB", "Local intranet"});
    shell.tiny = CreateFolderWindow("CabinetWClass", next(), 60, InitialEdges, {"1 object(s)", "1.21MB", "x"});
    shell.longText = CreateFolderWindow("CabinetWClass", next(), 3000, InitialEdges,
                                        {std::string(600, 'i'), "1 bytes", "Desktop"});
    shell.longerClass = CreateFolderWindow("CabinetWClassX", next(), 600, InitialEdges, ExplorerTexts());
    shell.shortClass = CreateFolderWindow("CabinetW", next(), 600, InitialEdges, ExplorerTexts());
    shell.oneOrTwoOrFour[0] = CreateFolderWindow("CabinetWClass", next(), 600, {-1}, {"one part"});
    shell.oneOrTwoOrFour[1] = CreateFolderWindow("CabinetWClass", next(), 600, {120, -1}, {"two", "parts"});
    shell.oneOrTwoOrFour[2] =
        CreateFolderWindow("CabinetWClass", next(), 600, {40, 80, 120, -1}, {"four", "parts", "in", "all"});
}

std::vector<FolderWindow*> FittedAtInstall(Shell& shell)
{
    return {&shell.folder, &shell.narrow, &shell.tiny, &shell.longText, &shell.longerClass};
}

std::vector<FolderWindow*> LeftAsSet(Shell& shell)
{
    return {&shell.shortClass, &shell.oneOrTwoOrFour[0], &shell.oneOrTwoOrFour[1], &shell.oneOrTwoOrFour[2]};
}

std::vector<std::vector<int>> EdgesOf(const std::vector<FolderWindow*>& windows)
{
    std::vector<std::vector<int>> edges;
    for (const FolderWindow* window : windows)
        edges.push_back(PartEdgesOf(window->bar));
    return edges;
}

TEST(SnugbarInShell, MapsTheLibraryThroughTheShellThreadAndFitsOpenFolders)
{
    Shell& shell = TheShell();
    CreateShellWindows(shell);
    const std::vector<std::vector<int>> untouched = EdgesOf(LeftAsSet(shell));
    ASSERT_EQ(MappedLibrary(), nullptr) << "the library is in this process before Snugbar ran";

    RunDllOkWatcher watcher;
    ChildProcess rundll;
    StartSnugbar(rundll);
    ASSERT_NE(rundll.Handle(), nullptr);

    // rundll32 loads the library with fitting on, but does not own "Progman":
    // while this thread handles no messages, nothing may install anywhere.
    DWORD start = GetTickCount();
    while (!ProcessHasModule(rundll.Id(), LibraryPath()) && GetTickCount() - start < ShellStartupMs
           && WaitForSingleObject(rundll.Handle(), 20) == WAIT_TIMEOUT) {
    }
    EXPECT_TRUE(ProcessHasModule(rundll.Id(), LibraryPath())) << "rundll32 never loaded " << LibraryPath();
    Sleep(1000);
    EXPECT_EQ(watcher.Changes(), 0) << "RunDLLOK changed before the shell's thread handled a message: "
                                       "an installer ran outside the shell's process";
    EXPECT_EQ(MappedLibrary(), nullptr);
    // rundll32's own window answers while it waits: a program that
    // broadcasts with SendMessage at logon is not held for the wait
    HWND runDllWindow = nullptr;
    EnumThreadWindows(rundll.ThreadId(), TakeFirstWindow, reinterpret_cast<LPARAM>(&runDllWindow));
    ASSERT_NE(runDllWindow, nullptr) << "rundll32 showed no window";
    DWORD_PTR answer = 0;
    EXPECT_NE(SendMessageTimeoutA(runDllWindow, WM_NULL, 0, 0, SMTO_NORMAL, SentMessageAnswerMs, &answer), 0)
        << "rundll32's window did not answer a sent message within " << SentMessageAnswerMs << " ms";
    EXPECT_TRUE(rundll.Running());

    // Sent messages run the hook on this thread, which maps the library here.
    bool mapped = WaitFor([&] {
        SendMessageA(shell.progman, WM_NULL, 0, 0);
        return MappedLibrary() != nullptr;
    }, ShellStartupMs);
    EXPECT_TRUE(mapped) << "the hook never mapped the library into the shell's process";
    // Ending well within Snugbar's own bound, it ended on the installer's 1.
    // That 1 lives only until Snugbar's next look, so the watcher need not
    // catch it; a second installer's 1 would stay.
    static_assert(ShellStartupMs < SnugbarBoundMs, "the wait must end before Snugbar's own bound");
    bool ended = WaitFor([&] { return !rundll.Running(); }, ShellStartupMs);
    EXPECT_TRUE(ended) << "rundll32 still waits; RunDLLOK is " << ReadRunDllOk();
    if (ended) {
        EXPECT_EQ(rundll.ExitCode(), 0u);
    }
    rundll.End();
    WaitFor([] { return false; }, 1000);   // a second installer would write 1 again
    std::vector<long> seen = watcher.Stop();
    EXPECT_TRUE(seen == std::vector<long>({0, 1, 0}) || seen == std::vector<long>({0}))
        << "RunDLLOK went " << DescribeSequence(seen);
    ASSERT_TRUE(mapped && ended);
    shell.installed = true;

    HMODULE library = MappedLibrary();
    HWND probe = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD, 0, 0, 10, 10, shell.progman, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    EXPECT_TRUE(InModule(WindowProcOf(probe), library)) << "a new status bar does not run the library's procedure";
    DestroyWindow(probe);

    // Open folder windows are fitted at once, without any new text.
    for (FolderWindow* window : FittedAtInstall(shell)) {
        char className[64] = {};
        GetClassNameA(window->frame, className, sizeof className);
        EXPECT_TRUE(InModule(WindowProcOf(window->bar), library)) << className << " bar was not subclassed";
        std::vector<int> expected = ExpectedEdges(*window);
        WaitFor([&] { return PartEdgesOf(window->bar) == expected; }, 2000);
        EXPECT_EQ(PartEdgesOf(window->bar), expected)
            << className << " bar with a " << window->texts[0].size() << "-byte part 0: got "
            << Describe(PartEdgesOf(window->bar)) << ", fitted would be " << Describe(expected);
        EXPECT_GE(PartEdgesOf(window->bar)[0], 0) << className;
    }
    EXPECT_EQ(PartEdgesOf(shell.tiny.bar)[0], 0) << "part 1 alone is wider than the bar: part 0 gets edge 0";
    std::vector<std::string> cut = shell.longText.texts;
    cut[0].resize(259);
    EXPECT_NE(PartEdgesOf(shell.longText.bar), ExpectedEdges(shell.longText.bar, cut))
        << "the 600-byte text was measured only as far as 259 bytes";

    EXPECT_FALSE(InModule(WindowProcOf(shell.shortClass.bar), library)) << "the CabinetW bar was subclassed";
    EXPECT_EQ(EdgesOf(LeftAsSet(shell)), untouched) << "bars of CabinetW or of 1, 2, 4 parts changed";
    SaveScreenshot("snugbar-fitted");
}

class SnugbarFitted : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TheShell().installed) << "the install run failed; nothing to check";
    }
};

TEST_F(SnugbarFitted, RefitsWhenPartZeroGetsText)
{
    FolderWindow& window = TheShell().folder;
    const std::vector<int> before = PartEdgesOf(window.bar);

    struct Step { int part; std::string text; WPARAM flags; bool refits; } steps[] = {
        { 1, "1,024.50KB (Disk free space: 3.08GB)", 0, false },
        { 2, "My Computer on the local intranet", SBT_NOBORDERS, false },
        { 0, "7 object(s) selected", 0, true },
        { 1, "9KB", 0, false },
        { 0, "1 object(s)", SBT_POPOUT, true },   // flags above the part index still name part 0
    };
    std::vector<int> current = before;
    for (const Step& step : steps) {
        SetPartText(window, step.part, step.text, step.flags);
        Settle();
        std::vector<int> fitted = ExpectedEdges(window);
        ASSERT_NE(fitted, current) << "the text \"" << step.text << "\" would not change the fit";
        std::vector<int> got = PartEdgesOf(window.bar);
        if (step.refits) {
            EXPECT_EQ(got, fitted) << "text of part 0 \"" << step.text << "\": got " << Describe(got);
            current = got;
        } else {
            EXPECT_EQ(got, current) << "text of part " << step.part << " alone refitted to " << Describe(got);
        }
    }
}

TEST_F(SnugbarFitted, ThreePartsSetByTheShellAreFittedOtherCountsAreKept)
{
    Shell& shell = TheShell();
    FolderWindow& window = shell.longerClass;
    SetParts(window.bar, {10, 20, -1});
    EXPECT_EQ(PartEdgesOf(window.bar), ExpectedEdges(window)) << "SB_SETPARTS with 3 parts was not fitted";

    SetParts(window.bar, {150, -1});
    EXPECT_EQ(PartEdgesOf(window.bar), (std::vector<int>{150, -1}));
    SetPartText(window, 0, "a new text for a two-part bar");
    Settle();
    EXPECT_EQ(PartEdgesOf(window.bar), (std::vector<int>{150, -1})) << "a two-part bar was refitted";

    struct Case { FolderWindow* window; std::vector<int> edges; } cases[] = {
        { &shell.oneOrTwoOrFour[0], {-1} },
        { &shell.oneOrTwoOrFour[1], {300, -1} },
        { &shell.oneOrTwoOrFour[2], {10, 20, 30, -1} },
    };
    for (Case& c : cases) {
        SetParts(c.window->bar, c.edges);
        SetPartText(*c.window, 0, "part zero changed");
        Settle();
        EXPECT_EQ(PartEdgesOf(c.window->bar), c.edges) << c.edges.size() << "-part bar changed";
    }

    SetPartText(shell.shortClass, 0, "no fitting for CabinetW");
    Settle();
    EXPECT_EQ(PartEdgesOf(shell.shortClass.bar), InitialEdges) << "the bar of the CabinetW window was fitted";
}

TEST_F(SnugbarFitted, BarsCreatedLaterAreFittedWhateverTheirWindow)
{
    RegisterPlainClass("TreelaceTestPane");
    FolderWindow window = CreateFolderWindow("TreelaceTestPane", 500, 500, {30, 60, -1}, ExplorerTexts());
    Settle();
    EXPECT_EQ(PartEdgesOf(window.bar), ExpectedEdges(window)) << "got " << Describe(PartEdgesOf(window.bar));
    SetPartText(window, 0, "a much longer text in part zero of the pane");
    Settle();
    EXPECT_EQ(PartEdgesOf(window.bar), ExpectedEdges(window)) << "got " << Describe(PartEdgesOf(window.bar));
    DestroyWindow(window.frame);
}

// A second run (the logon command started again by hand): the library is in
// the shell's process already, so no installer will answer; Snugbar must not
// wait for one, and the shell keeps its fitting.
TEST_F(SnugbarFitted, ASecondRunEndsAtOnce)
{
    WriteRunDllOk(0);
    FolderWindow& window = TheShell().folder;
    DWORD start = GetTickCount();
    ChildProcess rundll;
    StartSnugbar(rundll);
    ASSERT_NE(rundll.Handle(), nullptr);
    // the shell's thread goes on handling messages meanwhile, as a shell does
    bool ended = WaitFor([&] {
        SendMessageA(TheShell().progman, WM_NULL, 0, 0);
        return !rundll.Running();
    }, ShellStartupMs);
    DWORD elapsed = GetTickCount() - start;
    EXPECT_TRUE(ended) << "rundll32 still waits after " << elapsed << " ms; RunDLLOK is " << ReadRunDllOk();
    EXPECT_EQ(rundll.ExitCode(), 0u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(ReadRunDllOk(), 0);
    rundll.End();
    SetPartText(window, 0, "still fitted after the second run");
    Settle();
    EXPECT_EQ(PartEdgesOf(window.bar), ExpectedEdges(window)) << "got " << Describe(PartEdgesOf(window.bar));
}

// The library is already in the shell's process (a context menu used it) and
// its installer's 1 was never acknowledged: Snugbar ends on it.
TEST_F(SnugbarFitted, LeftOverAcknowledgementEndsSnugbarAtOnce)
{
    WriteRunDllOk(1);
    DWORD start = GetTickCount();
    ChildProcess rundll;
    StartSnugbar(rundll);
    ASSERT_NE(rundll.Handle(), nullptr);
    bool ended = WaitFor([&] { return !rundll.Running(); }, ShellStartupMs);
    DWORD elapsed = GetTickCount() - start;
    EXPECT_TRUE(ended) << "rundll32 still waits after " << elapsed << " ms";
    EXPECT_EQ(rundll.ExitCode(), 0u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(ReadRunDllOk(), 0) << "Snugbar did not put RunDLLOK back to 0";
    rundll.End();
}

} // namespace
