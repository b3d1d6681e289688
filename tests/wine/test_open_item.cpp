// Opening cascade entries through the shell: what the shell is asked to open
// and with which working directory, seen by a recorder program that a test
// file type starts; folders, shortcuts, desktop entries, entries without a
// list, quick successive opens, and the options dialog for the Treelace entry.
#include "commands/command_thread.h"
#include "commands/open_item.h"
#include "menus/menu_session.h"
#include "base/module_state.h"
#include "settings/options_dialog.h"
#include "settings/settings.h"
#include "shell/shell_idlist.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/import_patch.h"
#include "tests/support/kept_fixture.h"
#include "tests/support/malloc_spy.h"
#include "tests/support/model_fixture.h"
#include "tests/support/open_recorder.h"
#include "tests/support/owner_stand_in.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <tlhelp32.h>
#include <set>

namespace {

// Opens cascade entries and checks which program ran, with which argument and in which directory,
// from the records that a recorder program leaves in a folder. The OpenItem tests build menu
// levels by hand, set CurrentItemId and call OpenCurrentItem; by replacing StartCommandThread they
// watch, disturb or refuse the worker thread. The OpenThroughHost tests reach the same code with
// real keys and clicks in a host's menu. MenuSession has to advance before an entry can be opened
// again, and LiveOpenRequests has to return to 0 before a test is over.
constexpr int WatchdogSeconds = 300;
// Bounds the waits that should succeed and end as soon as they do. The wait for nothing to happen
// is spent in full each time, hence its smaller value.
constexpr DWORD OpenTimeoutMs = 15000;
// How long a test waits to be sure that nothing was started.
constexpr DWORD NothingHappensMs = 1500;
constexpr char ExplorerClass[] = "ExplorerWClass";
// Two more than a popup shows.
constexpr int CappedChildren = 514;

// Cuts at the last backslash: "C:\a\b.txt" gives "C:\a". A file directly in a drive's root gives
// "C:" without the backslash.
std::string ParentOf(const std::string& path)
{
    return path.substr(0, path.find_last_of('\\'));
}

// The shell may hand a program the short 8.3 form of a path, so both sides are expanded first and
// compared without regard to case. Expansion needs an existing file; if either side fails, the
// texts are compared as they are.
bool SamePath(const std::string& a, const std::string& b)
{
    char longA[MAX_PATH] = "", longB[MAX_PATH] = "";
    if (!GetLongPathNameA(a.c_str(), longA, MAX_PATH) || !GetLongPathNameA(b.c_str(), longB, MAX_PATH))
        return lstrcmpiA(a.c_str(), b.c_str()) == 0;
    return lstrcmpiA(longA, longB) == 0;
}

// Windows of Wine's explorer that show a folder.
std::set<HWND> ExplorerWindows()
{
    // Passing the window found last as the starting point continues the search behind it, until no
    // further top-level window has the class.
    std::set<HWND> found;
    for (HWND window = FindWindowExA(nullptr, nullptr, ExplorerClass, nullptr); window;
         window = FindWindowExA(nullptr, window, ExplorerClass, nullptr))
        found.insert(window);
    return found;
}

std::string WindowTitle(HWND window)
{
    char title[MAX_PATH] = "";
    GetWindowTextA(window, title, MAX_PATH);
    return title;
}

// Ends the explorer processes that showed new windows, by their ids.
void EndExplorers(const std::set<HWND>& windows)
{
    // Several windows can belong to one process; the set makes sure each process is ended once.
    std::set<DWORD> processes;
    for (HWND window : windows) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        // The test's own process is left out, as ending it would end the test run.
        if (process && process != GetCurrentProcessId())
            processes.insert(process);
    }
    for (DWORD id : processes) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 0);
            // Waiting for the process to be gone keeps its windows out of the snapshot that the
            // next case takes.
            WaitForSingleObject(process, OpenTimeoutMs);
            CloseHandle(process);
        }
    }
}

// The explorer window that appeared after `before` was taken, or null.
HWND WaitForNewExplorer(const std::set<HWND>& before, std::set<HWND>& appeared)
{
    // New windows go into appeared even while they are hidden, so that the caller can end their
    // processes even when no window became visible and the result is null.
    HWND shown = nullptr;
    WaitFor([&] {
        for (HWND window : ExplorerWindows())
            if (!before.count(window)) {
                appeared.insert(window);
                if (IsWindowVisible(window))
                    shown = window;
            }
        return shown != nullptr;
    }, OpenTimeoutMs, 50);
    return shown;
}

// Null stands for a thread that could not be created. The parameter is left alone, so the request
// is still the caller's to free.
HANDLE FailingStarter(LPTHREAD_START_ROUTINE, void*)
{
    return nullptr;
}

// The host starts its next menu between the open and its worker.
HANDLE NextMenuStarter(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    // The session advances before the thread exists, so the worker is certain to run in a later
    // session than the one its request was made in.
    ++MenuSession;
    DWORD id;
    return CreateThread(nullptr, 0, procedure, parameter, 0, &id);
}

// What the last open request handed to its worker held.
struct SeenRequest {
    // Holds copies, not pointers, because a worker frees its request when it is done.
    std::vector<BYTE> list;
    std::string directory;
};
SeenRequest LastRequest;

// A null list gives an empty vector, which differs from the empty list, whose terminator still
// takes two bytes.
std::vector<BYTE> ListBytes(LPCITEMIDLIST list)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(list);
    return list ? std::vector<BYTE>(bytes, bytes + IdListSize(list)) : std::vector<BYTE>();
}

// The request is copied before the thread is created; afterwards the worker may free it at any
// moment. The check of the procedure matters because the parameter is an OpenRequest for the open
// worker alone.
HANDLE WatchingStarter(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    if (procedure == OpenItemWorker) {
        auto* request = static_cast<OpenRequest*>(parameter);
        LastRequest = { ListBytes(request->IdList), request->WorkingDirectory };
    }
    DWORD id;
    return CreateThread(nullptr, 0, procedure, parameter, 0, &id);
}

// The thread of the last open worker started.
std::atomic<DWORD> LastWorkerThread;

HANDLE NotingStarter(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    DWORD id;
    HANDLE thread = CreateThread(nullptr, 0, procedure, parameter, 0, &id);
    // Written before the starter returns, so a test can read it right after OpenEntry. It is 0 if
    // no thread was started.
    LastWorkerThread = thread ? id : 0;
    return thread;
}

// A visible dialog window of `thread` (the shell's message boxes are dialogs).
HWND DialogOfThread(DWORD thread)
{
    // "#32770" is the window class of Windows' own dialogs. The check of the thread tells the box
    // of one worker from dialogs that belong to others.
    for (HWND window = FindWindowExA(nullptr, nullptr, "#32770", nullptr); window;
         window = FindWindowExA(nullptr, window, "#32770", nullptr))
        if (IsWindowVisible(window) && GetWindowThreadProcessId(window, nullptr) == thread)
            return window;
    return nullptr;
}

// The shell's execution as a stand-in: the first call keeps its turn until
// the test lets it go, as an error box of the shell's own does.
std::atomic<int> ExecuteCalls;
// A manual-reset event: once set it stays set, so it does not matter whether the first call is
// already waiting.
HANDLE FirstExecuteRelease;

// The atomic increment lets exactly one call see 1 and wait, whichever threads call. The wait has
// a limit, so a failed test cannot hold a worker for good. Nothing is started; TRUE reports
// success to the caller.
BOOL WINAPI HeldShellExecute(SHELLEXECUTEINFOA*)
{
    if (++ExecuteCalls == 1)
        WaitForSingleObject(FirstExecuteRelease, OpenTimeoutMs);
    return TRUE;
}

// A top-level window of an open worker, as a single-threaded apartment has
// one on Windows 95 and NT 4.0 (COM's own, from before message-only windows),
// with a message waiting for it from the start.
constexpr char TurnProbeClass[] = "TreelaceTestTurnProbe";
constexpr UINT TurnProbe = WM_APP + 9;
// The value -1 means that the probe message was not handled yet; from 0 up it is the number of
// execute calls made at the moment it was.
std::atomic<int> ExecuteCallsAtProbe{ -1 };

// A posted message is handled on the thread that created the window, and only when that thread
// dispatches its queue. A count stored here thus proves that the worker was pumping.
LRESULT CALLBACK TurnProbeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == TurnProbe) {
        ExecuteCallsAtProbe = ExecuteCalls.load();
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// CreateThread passes one pointer, so the worker's procedure and its parameter travel together in
// this heap block, which RunWithWindow deletes.
struct WindowedStart {
    LPTHREAD_START_ROUTINE procedure;
    void* parameter;
};

// Stands between CreateThread and the worker: it creates the window, posts the probe and runs the
// worker on the same thread, so the message is already queued when the worker begins to wait for
// its turn.
DWORD WINAPI RunWithWindow(void* parameter)
{
    WindowedStart start = *static_cast<WindowedStart*>(parameter);
    delete static_cast<WindowedStart*>(parameter);
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, TurnProbeClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window)
        PostMessageA(window, TurnProbe, 0, 0);
    DWORD result = start.procedure(start.parameter);
    // A window can be destroyed only by the thread that created it, so this has to happen here,
    // after the worker has returned.
    if (window)
        DestroyWindow(window);
    return result;
}

HANDLE WindowedStarter(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    DWORD id;
    return CreateThread(nullptr, 0, RunWithWindow, new WindowedStart{ procedure, parameter }, 0, &id);
}

// Drives OpenCurrentItem without a host. The folders and files are made once for the suite, while
// settings, records and menu globals are reset for each test.
class OpenItem : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        AttachLibraryCode();
        root = FreshFixtureFolder("open-item");
        // The records lie below root, so removing root takes them along.
        records = root + "\\records";
        CreateDirectoryA(records.c_str(), nullptr);
        BuildFixtures();
    }
    static void TearDownTestSuite()
    {
        // The one fixture outside root, so it needs a removal of its own.
        DeleteFileA(desktopFile.c_str());
        RemoveTree(root);
    }

    // The files have the extension .tltest, which RecorderFileType ties to the recorder while a
    // test runs. Those that tests open side by side lie in different folders, so that a mixed-up
    // working directory shows.
    static void BuildFixtures()
    {
        for (const char* folder : { "\\docs", "\\other", "\\links", "\\targets", "\\folder" })
            CreateDirectoryA((root + folder).c_str(), nullptr);
        WriteFile(root + "\\docs\\first.tltest");
        WriteFile(root + "\\other\\second.tltest");
        WriteFile(root + "\\targets\\aimed.tltest");
        desktopFile = PlaceOnDesktop("on-desktop.tltest");
    }

    void SetUp() override
    {
        // Each test starts from a default-constructed record, whatever settings were in force
        // before.
        ReplaceSettings(SettingsRecord{});
        ClearRecords();
        OwnMenuActive = false;
        MenuOwnerWindow = nullptr;
        CancelRequests = 0;
    }
    void TearDown() override
    {
        // Restored even when an ASSERT ended the test early, so a failing or watching starter does
        // not reach the next test.
        StartCommandThread = savedStarter;
        // Workers outlive the call that started them. Waiting for their requests to be freed keeps
        // a late one from writing records into the next test.
        EXPECT_TRUE(WaitFor([] { return LiveOpenRequests.load() == 0; }, OpenTimeoutMs))
            << LiveOpenRequests.load() << " open requests were never freed";
        MenuOwnerWindow = nullptr;
        OwnMenuActive = false;
    }

    static void ClearRecords()
    {
        // The folder is emptied by removing and creating it again, so that one record afterwards
        // means one open since this point.
        RemoveTree(records);
        CreateDirectoryA(records.c_str(), nullptr);
    }

    // Opens entry `index` of level 1 as the owner window procedure does, in
    // a menu of its own.
    static void OpenEntry(UINT32 index)
    {
        // Without a new session the open would count as a repeat within the same menu and do
        // nothing, as OneMenuOpensOnceHoweverOftenItAsks checks.
        ++MenuSession;
        CurrentItemId = MakeItemCommandId(1, index);
        OpenCurrentItem();
    }

    // Counts as soon as the first record is there. Tests that must rule out a second, later
    // program wait for NothingHappensMs and count again.
    static ::testing::AssertionResult OpenedOnce(const std::string& argument, const std::string& directory)
    {
        if (!WaitForOpenRecords(records, 1, OpenTimeoutMs))
            return ::testing::AssertionFailure() << "the recorder never ran for " << argument;
        std::vector<OpenRecord> seen = ReadOpenRecords(records);
        if (seen.size() != 1)
            return ::testing::AssertionFailure() << seen.size() << " programs ran";
        if (!SamePath(seen[0].argument, argument) || !SamePath(seen[0].directory, directory))
            return ::testing::AssertionFailure() << "opened \"" << seen[0].argument << "\" in \""
                                                 << seen[0].directory << "\", expected \"" << argument
                                                 << "\" in \"" << directory << "\"";
        return ::testing::AssertionSuccess();
    }

    static std::string root, records, desktopFile;
    ComScope com;
    // Declared after com, so it is constructed later and destroyed earlier. The records path is
    // static and set by SetUpTestSuite before the first fixture object exists.
    RecorderFileType fileType{ records };
    // Taken while the object is constructed, before the test body can replace the starter.
    CommandThreadStarter savedStarter = StartCommandThread;
};

std::string OpenItem::root;
std::string OpenItem::records;
std::string OpenItem::desktopFile;

// Checks each open at two points: the request given to the worker, seen by WatchingStarter, and
// the program that finally ran. The first is needed for the shortcut, where the shell chooses the
// final directory.
TEST_F(OpenItem, FilesOpenWithTheirParentFolderAsWorkingDirectory)
{
    ASSERT_TRUE(fileType.Registered());
    std::string shortcut = root + "\\links\\aimed.lnk";
    std::string target = root + "\\targets\\aimed.tltest";
    ASSERT_TRUE(shell_test::SaveShortcut(shortcut, target));
    // This list is relative to the desktop, the other two are absolute. Its size must be one
    // identifier plus the two-byte terminator.
    shell_test::List onDesktop(DesktopChildList("on-desktop.tltest"));
    ASSERT_NE(onDesktop, nullptr) << "the desktop does not list " << desktopFile;
    EXPECT_EQ(IdListSize(onDesktop.get()), onDesktop->mkid.cb + sizeof(USHORT)) << "not one identifier below the desktop";

    ModelFixture model;
    shell_test::List first = shell_test::AbsoluteList(root + "\\docs\\first.tltest");
    shell_test::List link = shell_test::AbsoluteList(shortcut);
    // The order of the lists gives the index used in the cases: 0 the file, 1 the shortcut, 2 the
    // desktop entry.
    MenuLevel& level = model.AddLevel(1, std::vector<LPCITEMIDLIST>{ first.get(), link.get(), onDesktop.get() });
    ASSERT_NE(level.items[1].link, nullptr) << "shortcuts are followed: the record keeps the shortcut's own list";

    struct Case {
        const char* what;
        UINT32 index;
        std::string argument, directory;
        // a shortcut starts in its own working directory, whatever the caller asks
        bool shellChoosesDirectory;
    } cases[] = {
        { "a file", 0, root + "\\docs\\first.tltest", root + "\\docs", false },
        // the shortcut itself is opened, from its own folder; the shell follows it
        { "a followed shortcut", 1, target, root + "\\links", true },
        { "a desktop entry", 2, desktopFile, DesktopDirectory(), false },
    };
    StartCommandThread = WatchingStarter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearRecords();
        // Emptied so that an open which makes no request fails the comparison and does not pass on
        // the values of the case before.
        LastRequest = {};
        OpenEntry(c.index);
        MenuItem& record = level.items[c.index];
        // A followed shortcut has its own list in link and the file it leads to in target; the
        // request must hold link when there is one.
        EXPECT_EQ(LastRequest.list, ListBytes(record.link ? record.link : record.target))
            << "the request does not hold the entry's own list";
        EXPECT_TRUE(SamePath(LastRequest.directory, c.directory))
            << "working directory \"" << LastRequest.directory << "\", expected \"" << c.directory << "\"";
        // For the shortcut the recorder's directory says nothing about the request, so just the
        // argument is compared.
        if (c.shellChoosesDirectory) {
            ASSERT_TRUE(WaitForOpenRecords(records, 1, OpenTimeoutMs)) << "the recorder never ran";
            EXPECT_TRUE(SamePath(ReadOpenRecords(records)[0].argument, c.argument))
                << "opened " << ReadOpenRecords(records)[0].argument;
        } else {
            EXPECT_TRUE(OpenedOnce(c.argument, c.directory));
        }
    }
}

// The second open starts without waiting for the first. Each worker must keep the list and
// directory of its own request, even after both records are cleared.
TEST_F(OpenItem, TwoQuickOpensKeepTheirOwnListAndDirectory)
{
    ModelFixture model;
    std::vector<std::string> paths = { root + "\\docs\\first.tltest", root + "\\other\\second.tltest" };
    MenuLevel& level = model.AddLevel(1, paths);
    // Created after the model's lists, so the final count is about the blocks made for the two
    // requests.
    AllocationCounter allocations;
    OpenEntry(0);
    OpenEntry(1);
    // the cascade frees its records as soon as it closes; the workers hold copies
    ClearRecord(level.items[0]);
    ClearRecord(level.items[1]);
    ASSERT_TRUE(WaitForOpenRecords(records, 2, OpenTimeoutMs)) << ReadOpenRecords(records).size() << " of 2 opened";
    std::vector<OpenRecord> seen = ReadOpenRecords(records);
    ASSERT_EQ(seen.size(), 2u);
    // The program's record can appear before the worker has freed its request, so the blocks are
    // counted only after this.
    EXPECT_TRUE(WaitFor([] { return LiveOpenRequests.load() == 0; }, OpenTimeoutMs));
    EXPECT_EQ(allocations.Live(), 0) << "blocks of the shell allocator were left behind";
    for (const std::string& path : paths) {
        // The two programs may finish in either order, so each path is looked for in both records.
        // Argument and directory must match in the same record, which catches two opens that
        // swapped directories.
        int matches = 0;
        for (const OpenRecord& record : seen)
            if (SamePath(record.argument, path) && SamePath(record.directory, ParentOf(path)))
                ++matches;
        EXPECT_EQ(matches, 1) << path << " was not opened exactly once in its own folder; saw \""
                              << seen[0].argument << "\" in \"" << seen[0].directory << "\" and \""
                              << seen[1].argument << "\" in \"" << seen[1].directory << "\"";
    }
}

// No program opens the extension: the shell shows its error box inside the
// call, on the first worker, and keeps it there until it is dismissed.
TEST_F(OpenItem, AnOpenShowingTheShellsErrorBoxHoldsNoLaterOpen)
{
    // RecorderFileType covers .tltest; this other extension is left without a program.
    std::string unknown = root + "\\docs\\nothing-opens.tlnone";
    WriteFile(unknown);
    ModelFixture model;
    model.AddLevel(1, std::vector<std::string>{ unknown, root + "\\other\\second.tltest" });
    StartCommandThread = NotingStarter;
    OpenEntry(0);
    // Read now, because the second open overwrites LastWorkerThread with its own thread.
    DWORD first = LastWorkerThread;
    HWND box = nullptr;
    // The lambda keeps the window it found in box, which the checks below use to show that the box
    // was still up when the second program ran.
    ASSERT_TRUE(WaitFor([&] { return (box = DialogOfThread(first)) != nullptr; }, OpenTimeoutMs))
        << "the shell showed no error box for " << unknown;
    OpenEntry(1);
    EXPECT_TRUE(OpenedOnce(root + "\\other\\second.tltest", root + "\\other"))
        << "the second open waited for the first one's error box";
    EXPECT_TRUE(IsWindowVisible(box)) << "the error box went before the second open ran";
    // Presses the box's OK button. The first worker returns from the shell's call after that and
    // can free its request.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitFor([] { return LiveOpenRequests.load() == 0; }, OpenTimeoutMs)) << "the first open never ended";
    DeleteFileA(unknown.c_str());
}

// A later open waits for the turn of the one before it: meanwhile its
// thread's windows are answered, so that no thread sending to them (a
// broadcast, the first open's DDE conversation) waits for the turn too.
TEST_F(OpenItem, AnOpenWaitingForItsTurnDispatchesItsMessages)
{
    WNDCLASSA probeClass = {};
    probeClass.lpfnWndProc = TurnProbeProcedure;
    probeClass.hInstance = GetModuleHandleA(nullptr);
    probeClass.lpszClassName = TurnProbeClass;
    RegisterClassA(&probeClass);
    ModelFixture model;
    model.AddLevel(1, std::vector<std::string>{ root + "\\docs\\first.tltest", root + "\\other\\second.tltest" });
    // Created unsignalled and before the first open, since HeldShellExecute waits on it from the
    // worker's thread.
    FirstExecuteRelease = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(FirstExecuteRelease, nullptr);
    ExecuteCalls = 0;
    ExecuteCallsAtProbe = -1;
    {
        // The patch has to stay until both workers are done, so the wait for their requests is
        // inside this block as well.
        ImportPatch execute{ "shell32.dll", "ShellExecuteExA", reinterpret_cast<void*>(HeldShellExecute) };
        ASSERT_TRUE(execute.Installed()) << "the shell's execution could not be taken over";
        OpenEntry(0);
        // The first worker has to be inside the execute call before the second starts; otherwise
        // the order of the two would be open.
        bool firstHolds = WaitFor([] { return ExecuteCalls.load() == 1; }, OpenTimeoutMs);
        // Set between the two opens, so that just the second worker gets the probe window.
        StartCommandThread = WindowedStarter;
        if (firstHolds)
            OpenEntry(1);
        // The results are kept in variables and checked after the event is set. An ASSERT here
        // would leave the block with the first worker still held.
        bool dispatched = firstHolds && WaitFor([] { return ExecuteCallsAtProbe.load() >= 0; }, OpenTimeoutMs);
        // The expected course: the first call raises ExecuteCalls to 1 and waits, the second
        // worker handles the probe and stores 1, then the event is set and the second call makes
        // it 2. A stored 2 would mean that the probe was handled after the second call.
        int callsAtProbe = ExecuteCallsAtProbe.load();
        SetEvent(FirstExecuteRelease);
        EXPECT_TRUE(WaitFor([] { return LiveOpenRequests.load() == 0; }, OpenTimeoutMs)) << "an open never ended";
        EXPECT_TRUE(firstHolds) << "the first open never reached the shell";
        EXPECT_TRUE(dispatched) << "the waiting open's window got nothing of its queue";
        EXPECT_EQ(callsAtProbe, 1) << "the window was answered only once the open had gone ahead";
        EXPECT_EQ(ExecuteCalls.load(), 2);
    }
    CloseHandle(FirstExecuteRelease);
    FirstExecuteRelease = nullptr;
    UnregisterClassA(TurnProbeClass, GetModuleHandleA(nullptr));
}

TEST_F(OpenItem, OneMenuOpensOnceHoweverOftenItAsks)
{
    ModelFixture model;
    model.AddLevel(1, std::vector<std::string>{ root + "\\docs\\first.tltest", root + "\\other\\second.tltest" });
    OpenEntry(0);
    // the release of Enter, or another entry, before the menu has ended
    OpenCurrentItem();
    // Another entry, but MenuSession has not advanced, so this counts as the same menu asking
    // again.
    CurrentItemId = MakeItemCommandId(1, 1);
    OpenCurrentItem();
    EXPECT_TRUE(OpenedOnce(root + "\\docs\\first.tltest", root + "\\docs"));
    // The condition is false throughout, so this is a plain pause of NothingHappensMs, long enough
    // for a second program to leave its record.
    WaitFor([] { return false; }, NothingHappensMs);
    EXPECT_EQ(ReadOpenRecords(records).size(), 1u) << "one menu opened more than one program";
    ClearRecords();
    OpenEntry(1);
    EXPECT_TRUE(OpenedOnce(root + "\\other\\second.tltest", root + "\\other")) << "the next menu opens again";
}

TEST_F(OpenItem, EntriesWithoutAListOpenNothingAndLeaveTheCascadeOpen)
{
    ModelFixture model;
    MenuLevel& level = model.AddLevel(1, std::vector<LPCITEMIDLIST>{ nullptr, nullptr });
    // record 1: an empty list, the desktop's
    level.items[1].target = static_cast<LPITEMIDLIST>(ShellAllocator->Alloc(sizeof(USHORT)));
    ASSERT_NE(level.items[1].target, nullptr);
    // An identifier list ends with a size of 0, so a list that begins with it has no entries. It
    // is distinct from the null list of record 0.
    level.items[1].target->mkid.cb = 0;

    // Owner, MenuOwnerWindow and OwnMenuActive together imitate a cascade that is still open, so
    // that a request to end it would be counted.
    HWND owner = CreateOwnerStandIn();
    MenuOwnerWindow = owner;
    OwnMenuActive = true;

    // Taken after the owner window is made, so that anything its creation starts is already part
    // of the number.
    int threads = ThreadCountOfProcess();
    // Four ways to have nothing to open: record 0 without a list, record 1 with an empty one,
    // index 5 beyond the two records, and level 4, which is not there.
    for (UINT32 id : { MakeItemCommandId(1, 0), MakeItemCommandId(1, 1), MakeItemCommandId(1, 5),
                       MakeItemCommandId(4, 0) }) {
        CurrentItemId = id;
        OpenCurrentItem();
        EXPECT_EQ(LiveOpenRequests.load(), 0) << "a request was made for entry 0x" << std::hex << id;
        EXPECT_EQ(ThreadCountOfProcess(), threads) << "a thread was started for entry 0x" << std::hex << id;
    }
    WaitFor([] { return false; }, NothingHappensMs);
    EXPECT_EQ(CancelRequests.load(), 0) << "the cascade was asked to end";
    EXPECT_TRUE(OwnMenuActive.load());
    EXPECT_TRUE(ReadOpenRecords(records).empty()) << "something was opened";
    DestroyWindow(owner);
}

// A worker may end the owner's menu only if it is still the one the entry was chosen in. The
// session number decides: unchanged it leads to one cancel, advanced by NextMenuStarter to none,
// while the file opens in both cases.
TEST_F(OpenItem, AnOpenEndsTheCascadeItCameFromOnly)
{
    HWND owner = CreateOwnerStandIn();
    ModelFixture model;
    model.AddLevel(1, std::vector<std::string>{ root + "\\docs\\first.tltest" });
    struct Case {
        const char* what;
        CommandThreadStarter starter;
        int cancels;
    } cases[] = {
        { "the cascade still tracked", savedStarter, 1 },
        // another menu of the same owner started before the worker ran
        { "a new menu meanwhile", NextMenuStarter, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearRecords();
        CancelRequests = 0;
        // Set again for each case, since the open of the case before may have changed the menu
        // state.
        MenuOwnerWindow = owner;
        OwnMenuActive = true;
        // The owner is brought to the foreground first, so that the later check shows that the
        // open took it away.
        SetForegroundWindow(owner);
        StartCommandThread = c.starter;
        OpenEntry(0);
        EXPECT_TRUE(OpenedOnce(root + "\\docs\\first.tltest", root + "\\docs"));
        EXPECT_NE(GetForegroundWindow(), owner) << "the owner kept the foreground";
        // The pause gives a second or a wrong cancel time to arrive before they are counted.
        WaitFor([] { return false; }, NothingHappensMs);
        EXPECT_EQ(CancelRequests.load(), c.cancels) << "the owner was asked to end its menu " << CancelRequests.load()
                                                    << " times";
    }
    DestroyWindow(owner);
}

TEST_F(OpenItem, FoldersOpenInTheShellsFolderWindow)
{
    ModelFixture model;
    MenuLevel& level = model.AddLevel(1, std::vector<std::string>{ root + "\\folder", "C:\\" });
    ASSERT_NE(level.items[1].target, nullptr) << "drive C: has no list";

    // the drive's parent is a folder without a path
    struct Case {
        const char* what;
        UINT32 index;
        // A part of the window title is enough, because the shell may add more text around the
        // name.
        const char* title;
    } cases[] = { { "a folder", 0, "folder" }, { "a drive of My Computer", 1, "C:" } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The snapshot is taken before the open, so folder windows that were already there are
        // neither mistaken for the result nor ended.
        std::set<HWND> before = ExplorerWindows(), appeared;
        OpenEntry(c.index);
        HWND shown = WaitForNewExplorer(before, appeared);
        EXPECT_NE(shown, nullptr) << "no folder window appeared";
        if (shown) {
            EXPECT_NE(WindowTitle(shown).find(c.title), std::string::npos) << "the window shows " << WindowTitle(shown);
        }
        EndExplorers(appeared);
    }
}

TEST_F(OpenItem, TheTreelaceEntryOpensTheOptionsDialogAndNothingElse)
{
    ModelFixture model;
    ++MenuSession;
    // Id 0 stands for the Treelace entry in the host's menu, not for a record of a cascade level.
    CurrentItemId = 0;
    OpenCurrentItem();
    ASSERT_TRUE(WaitFor([] { return OptionsDialogWindow.load() != nullptr; }, OpenTimeoutMs))
        << "no options dialog appeared";
    // Copied once, since the global returns to null when the dialog closes.
    HWND dialog = OptionsDialogWindow;
    char title[64] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Treelace");
    // Posted, not sent: the dialog handles it in its own message loop, and the wait below sees the
    // global go back to null.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([] { return OptionsDialogWindow.load() == nullptr; }, OpenTimeoutMs))
        << "the options dialog did not close";
    EXPECT_EQ(LiveOpenRequests.load(), 0);
    EXPECT_TRUE(ReadOpenRecords(records).empty()) << "something was executed";
}

// The starter reports a failure, so no worker exists to free the request and the caller has to do
// it.
TEST_F(OpenItem, AThreadThatCannotStartFreesTheRequest)
{
    ModelFixture model;
    model.AddLevel(1, std::vector<std::string>{ root + "\\docs\\first.tltest" });
    StartCommandThread = FailingStarter;
    AllocationCounter allocations;
    ASSERT_TRUE(allocations.Registered());
    OpenEntry(0);
    // No wait is needed: with no thread involved, everything has to be freed by the time OpenEntry
    // returns.
    EXPECT_EQ(allocations.Live(), 0) << "blocks of the shell allocator were left behind";
    EXPECT_EQ(LiveOpenRequests.load(), 0) << "the request was not freed";
    CurrentItemId = 0;
    OpenCurrentItem();   // the options dialog cannot start either
    StartCommandThread = savedStarter;
    // Gives a dialog or program that was started after all the time to show up.
    WaitFor([] { return false; }, NothingHappensMs);
    EXPECT_EQ(OptionsDialogWindow.load(), nullptr);
    EXPECT_TRUE(ReadOpenRecords(records).empty()) << "something was opened";
}

} // namespace

namespace {

// The same through the host, with real input: the cascade walked with the
// keys, the entry opened with Enter or a left click.

class OpenThroughHost : public ::testing::Test {
protected:
    // Builds the trees before any menu is opened. The capped folder is a kept fixture that the
    // teardown leaves in place, as its 514 folders are many to make for each run.
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        root = FreshFixtureFolder("open-host");
        records = root + "\\records";
        BuildTree(root, { "records\\", "docs\\", "docs\\inner\\", "docs\\inner\\deep.tltest", "docs\\first.tltest",
                          "empty\\" });
        std::vector<std::string> cappedEntries;
        // The names run from "1000" to "1513". All have four digits, so sorting by name is the
        // same as sorting by number.
        for (int i = 0; i < CappedChildren; ++i)
            cappedEntries.push_back(std::to_string(1000 + i) + "\\");
        capped = KeptFixtureFolder("open-capped", cappedEntries);
        // one entry more than a column holds: the popup has two columns
        std::vector<std::string> columns = { "columns\\" };
        // The bound is inclusive, which makes ItemsPerColumn + 1 files; the last one has to start
        // a second column.
        for (int i = 0; i <= ItemsPerColumn; ++i)
            columns.push_back("columns\\c" + std::to_string(1000 + i) + ".tltest");
        BuildTree(root, columns);
        desktopFile = PlaceOnDesktop("host-desktop.tltest");
    }
    static void TearDownTestSuite()
    {
        // The suite's driver finishes before the files that its menus listed are removed.
        CascadeDriver::FinishSuite();
        DeleteFileA(desktopFile.c_str());
        RemoveTree(root);
    }

    void SetUp() override
    {
        ListFilesWith("tltest");
        RemoveTree(records);
        CreateDirectoryA(records.c_str(), nullptr);
        ASSERT_TRUE(fileType.Registered());
        // Comes last, after the records folder is empty and the file type registered, so the
        // host's menu is not used before both are ready.
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }
    void TearDown() override
    {
        // The host stops first so that no further input can start an open; then the remaining
        // requests are waited for.
        driver.Stop();
        EXPECT_TRUE(WaitFor([] { return LiveOpenRequests.load() == 0; }, OpenTimeoutMs));
    }

    // Opens the host's menu on `folder` and the cascade down through the
    // folders named by `path`; the last name is highlighted. Returns its level.
    ::testing::AssertionResult WalkTo(const std::string& folder, int csidl, const std::vector<std::string>& path,
                                      UINT32& level, int& position)
    {
        // The first name is an entry of level 1, so the last one lies in the level equal to the
        // number of names. For docs, inner, deep.tltest that is level 3: docs and inner are opened
        // and deep.tltest is highlighted.
        level = UINT32(path.size());
        ::testing::AssertionResult step =
            driver.OpenCascadeDown(folder, std::vector<std::string>(path.begin(), path.end() - 1), csidl);
        if (!step)
            return step;
        // The menu is searched for the name, so the tests do not depend on how the folder is
        // sorted.
        position = CascadeDriver::PositionOf(CascadeDriver::Level(level)->menu, path.back());
        if (position < 0)
            return ::testing::AssertionFailure() << "level " << level << " has no " << path.back();
        return driver.Highlight(level, position);
    }

    ::testing::AssertionResult OpenedAndClosed(const std::string& argument, const std::string& directory)
    {
        // Waits for the program first and for the end of the menu second, because the open runs on
        // a worker and the two can come in either order.
        if (!WaitForOpenRecords(records, 1, OpenTimeoutMs))
            return ::testing::AssertionFailure() << "the recorder never ran for " << argument;
        if (!driver.host.WaitForMenuEnd(CascadeDriver::StepTimeoutMs))
            return ::testing::AssertionFailure() << "the cascade stayed open after the open";
        if (OwnMenuActive)
            return ::testing::AssertionFailure() << "OwnMenuActive is still set";
        // The handler opens the entry itself, so the host's menu must end without a chosen
        // command.
        if (driver.host.Result().command != 0)
            return ::testing::AssertionFailure() << "the host invoked its command " << driver.host.Result().command;
        std::vector<OpenRecord> seen = ReadOpenRecords(records);
        // Both waits are over, so a second record already present fails here as well as a wrong
        // path.
        if (seen.size() != 1 || !SamePath(seen[0].argument, argument) || !SamePath(seen[0].directory, directory))
            return ::testing::AssertionFailure() << seen.size() << " opens; the first \"" << seen[0].argument
                                                 << "\" in \"" << seen[0].directory << "\"";
        return ::testing::AssertionSuccess();
    }

    static std::string root, records, desktopFile, capped;
    ComScope com;
    RecorderFileType fileType{ records };
    CascadeDriver driver;
};

std::string OpenThroughHost::root;
std::string OpenThroughHost::records;
std::string OpenThroughHost::desktopFile;
std::string OpenThroughHost::capped;

TEST_F(OpenThroughHost, EnterOpensAFileAndEndsTheCascade)
{
    UINT32 level = 0;
    int position = -1;
    ASSERT_TRUE(WalkTo(root, -1, { "docs", "first.tltest" }, level, position));
    ASSERT_TRUE(driver.host.PressKey(VK_RETURN, CascadeDriver::StepTimeoutMs));
    EXPECT_TRUE(OpenedAndClosed(root + "\\docs\\first.tltest", root + "\\docs"));
    // the key's release comes too, possibly before the menu has ended
    WaitFor([] { return false; }, NothingHappensMs);
    // A second open caused by the key's release would have left its record during the pause.
    EXPECT_EQ(ReadOpenRecords(records).size(), 1u) << "one Enter opened the entry more than once";
}

TEST_F(OpenThroughHost, ALeftClickThreeLevelsDeepOpensTheEntryUnderThePointer)
{
    UINT32 level = 0;
    int position = -1;
    ASSERT_TRUE(WalkTo(root, -1, { "docs", "inner", "deep.tltest" }, level, position));
    RECT rect;
    ASSERT_TRUE(MenuItemScreenRect(CascadeDriver::Level(level)->menu, position, &rect));
    // The middle of the entry's rectangle in screen coordinates, clear of the borders and
    // neighbouring entries.
    ASSERT_TRUE(driver.host.Click({ (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 }));
    EXPECT_TRUE(OpenedAndClosed(root + "\\docs\\inner\\deep.tltest", root + "\\docs\\inner"));
}

TEST_F(OpenThroughHost, ADesktopEntryOpensInTheDesktopFolder)
{
    UINT32 level = 0;
    int position = -1;
    // A single name means that no folder has to be opened on the way: the file is an entry of
    // level 1, the desktop's own popup.
    ASSERT_TRUE(WalkTo("", CSIDL_DESKTOP, { "host-desktop.tltest" }, level, position));
    ASSERT_TRUE(driver.host.PressKey(VK_RETURN, CascadeDriver::StepTimeoutMs));
    EXPECT_TRUE(OpenedAndClosed(desktopFile, DesktopDirectory()));
}

TEST_F(OpenThroughHost, TheEmptyEntryOpensNothingAndTheCascadeStaysOpen)
{
    UINT32 level = 0;
    int position = -1;
    ASSERT_TRUE(WalkTo(root + "\\empty", -1, { "(Empty)" }, level, position));
    RECT rect;
    ASSERT_TRUE(MenuItemScreenRect(CascadeDriver::Level(level)->menu, position, &rect));
    // The id is made from the index stored in entries, not from the position in the popup. The
    // check makes sure that the input below is aimed at this entry.
    EXPECT_EQ(CurrentItemId.load(), MakeItemCommandId(level, UINT32(CascadeDriver::Level(level)->entries[position])))
        << "(Empty) is not the current entry";
    // the hooks swallow both, so the menu loop does not go idle again: no waiting for it
    ASSERT_TRUE(SendKeyPress(VK_RETURN));
    ASSERT_TRUE(SendClick({ (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 }));
    WaitFor([] { return false; }, NothingHappensMs);
    EXPECT_TRUE(driver.host.MenuTracked()) << "the cascade closed";
    EXPECT_TRUE(OwnMenuActive.load());
    EXPECT_TRUE(ReadOpenRecords(records).empty()) << "something was opened";
    EXPECT_EQ(LiveOpenRequests.load(), 0);
}

// The folder has 514 children and the popup shows 512, at positions 0 to 511. The entry at
// position 512 therefore reads "2 more...".
TEST_F(OpenThroughHost, TheEntryCountingTheChildrenLeftOutOpensTheFolder)
{
    UINT32 level = 0;
    int position = -1;
    ASSERT_TRUE(WalkTo(capped, -1, { "2 more..." }, level, position));
    EXPECT_EQ(position, 512) << "the count entry follows the last shown child";
    // Taken with the menu already open and just before Enter, so that only a window caused by this
    // open counts as new.
    std::set<HWND> before = ExplorerWindows(), appeared;
    ASSERT_TRUE(driver.host.PressKey(VK_RETURN, CascadeDriver::StepTimeoutMs));
    HWND shown = WaitForNewExplorer(before, appeared);
    EXPECT_NE(shown, nullptr) << "no folder window appeared";
    if (shown) {
        EXPECT_NE(WindowTitle(shown).find("open-capped"), std::string::npos) << "the window shows " << WindowTitle(shown);
    }
    EndExplorers(appeared);
    EXPECT_TRUE(driver.host.WaitForMenuEnd(CascadeDriver::StepTimeoutMs)) << "the cascade stayed open after the open";
    EXPECT_EQ(driver.host.Result().command, 0u) << "the host invoked its command";
    EXPECT_TRUE(ReadOpenRecords(records).empty()) << "a file was opened";
}

// A left release opens only what it lands on: with a file of the cascade the
// entry last highlighted, a release on a popup's border, between its
// columns, on its separator line or on a separator of the host's menu opens
// nothing and leaves the menu open.
TEST_F(OpenThroughHost, ALeftReleaseNotOnAnEntryOpensNothing)
{
    enum class Place { PopupBorder, ColumnGap, Separator, HostSeparator };
    const struct {
        const char* what;
        Place place;
    } places[] = {
        { "the popup's border", Place::PopupBorder },
        { "the gap between two columns", Place::ColumnGap },
        { "the cascade's separator line", Place::Separator },
        { "a separator of the host's menu", Place::HostSeparator },
    };
    for (const auto& c : places) {
        SCOPED_TRACE(c.what);
        UINT32 level = 0;
        int position = -1;
        // Highlights a file that could be opened, so a release that acted on the last highlighted
        // entry instead of the pointer's place would leave a record.
        ASSERT_TRUE(WalkTo(root + "\\columns", -1, { "c1000.tltest" }, level, position));
        HMENU menu = CascadeDriver::Level(1)->menu;
        HWND window = driver.host.CurrentPopupWindow();
        RECT first, popup, spot;
        ASSERT_TRUE(MenuItemScreenRect(menu, 0, &first));
        ASSERT_TRUE(GetWindowRect(window, &popup));
        // The height of the first entry's middle serves the border and the gap, which differ in x
        // alone. The two separator cases replace the whole point.
        POINT point = { 0, (first.top + first.bottom) / 2 };
        switch (c.place) {
        case Place::PopupBorder:
            // Halfway between the window's outer edge and the first entry: with 100 and 104 the
            // click goes to 102.
            point.x = (popup.left + first.left) / 2;
            break;
        case Place::ColumnGap:
            // Position ItemsPerColumn is the first entry of the second column, so the gap runs
            // from the right edge of entry 0 to the left edge of this one.
            ASSERT_TRUE(MenuItemScreenRect(menu, ItemsPerColumn, &spot));
            ASSERT_GT(spot.left, first.right) << "the columns touch";
            point.x = (first.right + spot.left) / 2;
            break;
        case Place::Separator:
            // A separator has no text, so it is found by searching for an empty one.
            ASSERT_TRUE(MenuItemScreenRect(menu, CascadeDriver::PositionOf(menu, ""), &spot));
            point = { (spot.left + spot.right) / 2, (spot.top + spot.bottom) / 2 };
            break;
        case Place::HostSeparator:
            // The host's separator is the item directly above the Treelace entry.
            ASSERT_TRUE(MenuItemScreenRect(driver.host.Menu(), FindMenuItem(driver.host.Menu(), "Treelace") - 1, &spot));
            point = { (spot.left + spot.right) / 2, (spot.top + spot.bottom) / 2 };
            break;
        }
        // Separators are menu items and have a position of their own, so the check for no item
        // applies to the border and the gap alone.
        if (c.place == Place::PopupBorder || c.place == Place::ColumnGap) {
            ASSERT_EQ(MenuItemFromPoint(window, menu, point), -1) << "the place is on an entry";
        }
        // a swallowed release leaves the loop without input to go idle on: no waiting for it
        ASSERT_TRUE(SendClick(point));
        WaitFor([] { return false; }, NothingHappensMs);
        EXPECT_TRUE(driver.host.MenuTracked()) << "the menu closed";
        EXPECT_TRUE(ReadOpenRecords(records).empty()) << "something was opened";
        EXPECT_EQ(OptionsDialogWindow.load(), nullptr) << "the options dialog opened";
        EXPECT_EQ(LiveOpenRequests.load(), 0);
        // each place on its own: what a wrong release opened goes before the next
        if (HWND dialog = OptionsDialogWindow) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(WaitFor([] { return OptionsDialogWindow.load() == nullptr; }, OpenTimeoutMs));
        }
        // The records are cleared and the menu is closed, because the next place walks down from a
        // newly opened host menu.
        RemoveTree(records);
        CreateDirectoryA(records.c_str(), nullptr);
        ASSERT_TRUE(driver.CloseMenu());
    }
}

// The Treelace entry belongs to the host's own menu. The click must open the dialog and end the
// menu, yet the host must not receive a command for it.
TEST_F(OpenThroughHost, ALeftClickOnTheTreelaceEntryOpensTheOptionsDialog)
{
    ASSERT_TRUE(driver.OpenHostMenu(root));
    RECT rect;
    // The position is searched for by text, since it depends on the host's other entries.
    ASSERT_TRUE(MenuItemScreenRect(driver.host.Menu(), FindMenuItem(driver.host.Menu(), "Treelace"), &rect));
    ASSERT_TRUE(SendClick({ (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 }));
    ASSERT_TRUE(WaitFor([] { return OptionsDialogWindow.load() != nullptr; }, OpenTimeoutMs))
        << "no options dialog appeared";
    PostMessageA(OptionsDialogWindow, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([] { return OptionsDialogWindow.load() == nullptr; }, OpenTimeoutMs));
    EXPECT_TRUE(driver.host.WaitForMenuEnd(CascadeDriver::StepTimeoutMs)) << "the host's menu stayed open";
    EXPECT_EQ(driver.host.Result().command, 0u) << "the click reached the host as a command";
    EXPECT_TRUE(ReadOpenRecords(records).empty()) << "something was executed";
}

// The keyboard's counterpart to the click: the entry is highlighted first, because Enter acts on
// the highlighted entry and not on the pointer's place.
TEST_F(OpenThroughHost, EnterOnTheTreelaceEntryOpensTheOptionsDialog)
{
    ASSERT_TRUE(driver.OpenHostMenu(root));
    ASSERT_TRUE(driver.host.HighlightEntry("Treelace"));
    ASSERT_TRUE(driver.host.PressKey(VK_RETURN, CascadeDriver::StepTimeoutMs));
    ASSERT_TRUE(WaitFor([] { return OptionsDialogWindow.load() != nullptr; }, OpenTimeoutMs))
        << "no options dialog appeared";
    PostMessageA(OptionsDialogWindow, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitFor([] { return OptionsDialogWindow.load() == nullptr; }, OpenTimeoutMs));
    EXPECT_TRUE(driver.host.WaitForMenuEnd(CascadeDriver::StepTimeoutMs)) << "the host's menu stayed open";
    EXPECT_TRUE(ReadOpenRecords(records).empty()) << "something was executed";
}

} // namespace
