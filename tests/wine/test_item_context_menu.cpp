// An entry's own shell context menu as internal operations: placeholders over
// the menus of the cascade, the cascade asked to end, the shell's menu for the
// entry tracked at the release point on the worker, a chosen command invoked,
// Esc invoking nothing, the bounded wait for the cascade, and the handler
// staying out of the entry's menu while it is pending.
#include "commands/command_thread.h"
#include "commands/item_context_menu.h"
#include "server/handler_object.h"
#include "base/module_state.h"
#include "settings/settings.h"
#include "shell/item_description.h"
#include "shell/shell_idlist.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/grabbed_pointer.h"
#include "tests/support/kept_rpc_listener.h"
#include "tests/support/thread_stacks.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/forwarding_folder.h"
#include "tests/support/malloc_spy.h"
#include "tests/support/model_fixture.h"
#include "tests/support/owner_stand_in.h"
#include "tests/support/stand_in_desktop.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <psapi.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Both suites hand this to StartWatchdog. One wait of MenuTimeoutMs takes at most 10 of these 300
// seconds, so a single stuck step fails with its own message long before the watchdog is due.
constexpr int WatchdogSeconds = 300;
constexpr DWORD MenuTimeoutMs = 10000;
static_assert(ItemMenuIdleMs < MenuTimeoutMs, "a worker waiting for the next menu ends within the tests' bound");
constexpr char MenuWindowClass[] = "#32768";
constexpr POINT ReleasePoint = { 300, 200 };
// Indexed by level number. No two rectangles are alike, so a placeholder put up with another
// level's rectangle fails the EqualRect comparison; neighbours overlap by 10 pixels, as 250
// against 260 for levels 1 and 0.
constexpr RECT StandInRects[] = {
    { 100, 100, 260, 300 },   // the host's context menu
    { 250, 120, 410, 260 },   // the Treelace entry's submenu
    { 400, 140, 560, 220 },   // the folder that holds the entry
    { 550, 150, 700, 200 },   // the entry's own submenu, open
    { 690, 160, 800, 190 },   // deeper than the entry's submenu
};
// The level whose entries are right-clicked. Placeholders are expected up to EntryLevel + 1, that
// is levels 0 to 3; the window of level 4 is there to show that nothing deeper is covered.
constexpr UINT32 EntryLevel = 2;
// A sentinel for WindowsOfClass: with it the thread comparison is skipped and windows of every
// thread, in other processes too, are returned.
constexpr DWORD AnyThread = ~DWORD(0);
// Must stay above the 64 endpoints the RPC server can wait for, or the long run proves nothing. As
// runs count from 0, the last is run 69, an odd one, which copies the second file.
constexpr int ManyCopies = 70;

// The process's threads and private memory, for the record of a long run (a
// malloc spy of ResourceProbe would stay registered for the process's life).
std::string ProcessFigures()
{
    // The structure's size has to be filled in before the call. PagefileUsage is the process's
    // committed memory in bytes, so 10485760 is reported as 10240 KB.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return std::to_string(ThreadCountOfProcess()) + " threads, " + std::to_string(counters.PagefileUsage / 1024) +
           " KB private";
}

// Takes the place of StartCommandThread to act out a thread that cannot be created; null is what
// CreateThread itself returns then.
HANDLE FailingStarter(LPTHREAD_START_ROUTINE, void*)
{
    return nullptr;
}

// The last worker started, kept open for the test: the worker may be gone,
// and its placeholders with it, by the time ShowItemContextMenu returns.
HANDLE StartedWorker;
// Filled in by CreateThread. The id is kept beside the handle because windows are looked up by
// thread id, while waiting for the end needs the handle.
DWORD StartedWorkerId;

// Both recording starters come through here, differing only in the creation flags. The library
// gets the thread's original handle, the test a second one of its own, so a wait for the worker
// stays possible whatever the library does with its handle.
HANDLE StartRecorded(LPTHREAD_START_ROUTINE procedure, void* parameter, DWORD creation)
{
    HANDLE thread = CreateThread(nullptr, 0, procedure, parameter, creation, &StartedWorkerId);
    // Without a thread there is nothing to duplicate, and StartedWorker keeps the null that
    // RightClick put there. The duplicate has the same access rights as the original and has to be
    // closed by the test.
    if (thread)
        DuplicateHandle(GetCurrentProcess(), thread, GetCurrentProcess(), &StartedWorker, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    return thread;
}

// The starter SetUp installs for each test; a test that needs another one replaces it afterwards,
// and TearDown puts back the one from before.
HANDLE RecordingStarter(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    return StartRecorded(procedure, parameter, 0);
}

// A worker that does not run until the test resumes it.
HANDLE SuspendedStarter(LPTHREAD_START_ROUTINE procedure, void* parameter)
{
    return StartRecorded(procedure, parameter, CREATE_SUSPENDED);
}

// Atomic, as the signal can come from a thread other than the one that reads the count.
std::atomic<int> NoMenuSignals;

void CountNoMenuSignal()
{
    ++NoMenuSignals;
}

// The desktop folder as the library sees it, whose binding is held up until
// the test lets it go (or a deadline passes, which the test then sees).
class SlowBindingDesktop final : public ForwardingFolder {
public:
    // A manual-reset event that starts unset: once LetGo has set it, it stays set, and later
    // bindings pass through without a wait.
    explicit SlowBindingDesktop(IShellFolder* desktop)
        : ForwardingFolder(desktop), release(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
    ~SlowBindingDesktop() { CloseHandle(release); }

    void LetGo() { SetEvent(release); }
    // True only while a caller is held in the wait of BindToObject. The test polls it to learn
    // that the worker has reached the binding, and only then lets it go.
    std::atomic<bool> binding{ false };
    // Stays true once a wait has run into its deadline. That happens when the thread that should
    // call LetGo is itself held up in the binding, which is just what the test wants to rule out.
    std::atomic<bool> waitedOut{ false };

    STDMETHODIMP BindToObject(LPCITEMIDLIST list, IBindCtx* context, REFIID riid, void** object) override
    {
        binding = true;
        // The wait is bounded so that a binding made on the test's own thread ends as a failed
        // expectation and not as a hang: that thread could never reach LetGo. After the deadline
        // the real folder is bound all the same.
        if (WaitForSingleObject(release, MenuTimeoutMs) != WAIT_OBJECT_0)
            waitedOut = true;
        binding = false;
        return inner->BindToObject(list, context, riid, object);
    }

private:
    HANDLE release;
};

// Visible windows of the class; of one thread only when `thread` is given.
std::vector<HWND> WindowsOfClass(const char* className, DWORD thread = AnyThread)
{
    std::vector<HWND> found;
    // With a null parent FindWindowExA walks the top-level windows in z-order, each call going on
    // after the window found last. The topmost match is therefore the first element, which callers
    // take when they expect a single menu.
    for (HWND window = FindWindowExA(nullptr, nullptr, className, nullptr); window;
         window = FindWindowExA(nullptr, window, className, nullptr))
        if (IsWindowVisible(window) && (thread == AnyThread || GetWindowThreadProcessId(window, nullptr) == thread))
            found.push_back(window);
    return found;
}

// Run before a copy so that a file found afterwards can only come from that copy. If the clipboard
// cannot be opened, it is left as it is.
void EmptyClipboardNow()
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

// An empty result means that no file list is on the clipboard or that it could not be opened.
// Callers read it once the command is over, since holding the clipboard open here would get in the
// worker's way.
std::vector<std::string> ClipboardFiles()
{
    std::vector<std::string> files;
    if (!OpenClipboard(nullptr))
        return files;
    // The handle belongs to the clipboard: it is not freed here and is good only until
    // CloseClipboard, so the paths are copied into strings before that.
    if (HANDLE data = GetClipboardData(CF_HDROP)) {
        HDROP drop = static_cast<HDROP>(data);
        // The index 0xFFFFFFFF makes DragQueryFileA return the number of files instead of a name;
        // the calls in the loop then fetch them one at a time.
        for (UINT i = 0, count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0); i < count; ++i) {
            char path[MAX_PATH] = "";
            DragQueryFileA(drop, i, path, MAX_PATH);
            files.push_back(path);
        }
    }
    CloseClipboard();
    return files;
}

// The handler as the shell creates it for the entry's own menu: created,
// initialised with the entry's data object and asked to fill a menu, on the
// thread that builds that menu.
struct HandlerProbe {
    // The starting values differ from the results the test expects (S_OK, a success code of 0 and
    // 0 entries), so a step that was never reached cannot pass for one that went well.
    HRESULT initialize = E_PENDING;
    HRESULT query = E_PENDING;
    int entries = -1;
};
// Written on the worker's thread by RunHandlerProbe and read by the test only after it has seen
// ProbeDone. The flag is set after the last write, which is what makes these plain fields readable
// across the threads.
HandlerProbe Probe;
// The entry's data object, owned by the test for as long as the probe may run; the handler is lent
// it through Initialize, and the test releases it after the worker has ended.
IDataObject* ProbeData;
// Set by the test to order one probe, and taken back by the first hook call that sees it.
std::atomic<bool> ProbeWanted;
std::atomic<bool> ProbeDone;

// Goes the shell's way: class factory, context menu, IShellExtInit, Initialize, then
// QueryContextMenu. If an interface is missing, the later steps are skipped and Probe keeps the
// values that say so. It has to run on the worker's thread, since the handler is to be tested
// where the shell would create it.
void RunHandlerProbe()
{
    HandlerClassFactory* factory = new HandlerClassFactory;
    factory->AddRef();
    IContextMenu* menu = nullptr;
    factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&menu));
    factory->Release();
    IShellExtInit* init = nullptr;
    if (menu && SUCCEEDED(menu->QueryInterface(IID_IShellExtInit, reinterpret_cast<void**>(&init)))) {
        Probe.initialize = init->Initialize(nullptr, ProbeData, nullptr);
        // A fresh, empty menu, so that the item count afterwards is exactly what the handler
        // added. The identifiers offered are 1 to 0x7FFF, which leaves the handler ample room if
        // it did want to add something.
        HMENU filled = CreatePopupMenu();
        Probe.query = menu->QueryContextMenu(filled, 0, 1, 0x7FFF, CMF_NORMAL);
        Probe.entries = GetMenuItemCount(filled);
        DestroyMenu(filled);
        init->Release();
    }
    if (menu)
        menu->Release();
}

LRESULT CALLBACK ProbeHook(int code, WPARAM wParam, LPARAM lParam)
{
    // A negative code has to be passed on unprocessed. The exchange clears the request before the
    // probe runs: the hook is called for each message the thread retrieves, and a message
    // retrieved within the probe would otherwise start a second one.
    if (code >= 0 && ProbeWanted.exchange(false)) {
        RunHandlerProbe();
        ProbeDone = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A recording stand-in for an entry menu's IContextMenu2.
class RecordingMenu final : public IContextMenu2 {
public:
    struct Call {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // In order of arrival; the test clears it before each message it sends, so the size is the
    // number of calls for that message.
    std::vector<Call> calls;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IContextMenu || riid == IID_IContextMenu2)
            *ppv = static_cast<IContextMenu2*>(this);
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the object lives on the test's stack, and no Release may delete it.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP QueryContextMenu(HMENU, UINT, UINT, UINT, UINT) override { return E_NOTIMPL; }
    STDMETHODIMP InvokeCommand(LPCMINVOKECOMMANDINFO) override { return E_NOTIMPL; }
    STDMETHODIMP GetCommandString(UINT_PTR, UINT, UINT*, LPSTR, UINT) override { return E_NOTIMPL; }
    // Keeps the three arguments exactly as they came, so that the test can tell a message passed
    // on unchanged from one that was altered on the way.
    STDMETHODIMP HandleMenuMsg(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        calls.push_back({ message, wParam, lParam });
        return S_OK;
    }
};

// A handler of the entry's own menu: adds one entry and records how it is
// invoked.
class InvokeRecordingMenu final : public IContextMenu {
public:
    // The text the test looks for in the tracked menu. It is no shell command's name, so finding
    // it proves that the menu was filled by this object.
    static constexpr char EntryName[] = "Recorded command";

    // Raised last in InvokeCommand, so whoever reads 1 here also sees the plain fields that were
    // written before it.
    std::atomic<int> invocations{ 0 };
    DWORD mask = 0;
    HWND window = nullptr;
    // A command chosen by position arrives as its offset in place of a string pointer, and offset
    // 0 is the same as null. This starting value therefore looks like the first command; only the
    // invocation count tells whether anything was recorded.
    LPCSTR verb = nullptr;
    DWORD thread = 0;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid == IID_IUnknown || riid == IID_IContextMenu)
            *ppv = static_cast<IContextMenu*>(this);
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // As in RecordingMenu, the counts are fixed because the test's stack owns the object.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Puts its single entry at the requested index under the first identifier offered, which makes
    // its offset 0. The code part of the result is the highest offset used plus one, here 0 + 1 =
    // 1, and tells the caller how many identifiers are taken.
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT index, UINT first, UINT, UINT) override
    {
        if (!InsertMenuA(menu, index, MF_BYPOSITION | MF_STRING, first, EntryName))
            return E_FAIL;
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
    }
    STDMETHODIMP InvokeCommand(LPCMINVOKECOMMANDINFO info) override
    {
        // The structure is the caller's and need not outlive the call, so the values are copied
        // out. The verb is kept as a bare value and is only compared, never read as a string.
        mask = info->fMask;
        window = info->hwnd;
        verb = info->lpVerb;
        thread = GetCurrentThreadId();
        ++invocations;
        return S_OK;
    }
    STDMETHODIMP GetCommandString(UINT_PTR, UINT, UINT*, LPSTR, UINT) override { return E_NOTIMPL; }
};

// The entry's folder, whose items hand out `menu` as their context menu.
class RecordingMenuFolder final : public ForwardingFolder {
public:
    // Both pointers are borrowed: the real folder and the menu have to outlive this object and the
    // worker that uses it.
    RecordingMenuFolder(IShellFolder* folder, IContextMenu* menu) : ForwardingFolder(folder), menu(menu) {}

    STDMETHODIMP GetUIObjectOf(HWND window, UINT count, LPCITEMIDLIST* lists, REFIID riid, UINT* reserved,
                               void** object) override
    {
        if (!IsEqualIID(riid, IID_IContextMenu))
            return inner->GetUIObjectOf(window, count, lists, riid, reserved, object);
        *object = menu;
        return S_OK;
    }

private:
    IContextMenu* menu;
};

// Runs the library inside the test process, with the test's thread in the role of the thread that
// tracks the cascade. A test builds the cascade, right-clicks an entry in it, waits for the
// entry's menu on the worker, then clicks or presses Esc and checks with EndsCleanly that the
// worker took everything down. The order matters: RightClick needs the owner window of SetUp, and
// the later helpers need the worker that RightClick recorded.
class ItemContextMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        AttachLibraryCode();
        root = FreshFixtureFolder("item-context-menu");
        CreateDirectoryA((root + "\\holder").c_str(), nullptr);
        WriteFile(root + "\\holder\\copied.txt");
        WriteFile(root + "\\holder\\second.txt");
        // Lies on the real desktop and not under the fixture folder, so RemoveTree does not reach
        // it and the suite's end has to delete it by name.
        desktopFile = PlaceOnDesktop("desktop-entry.txt");
        listener = new KeptRpcListener;
        ASSERT_TRUE(listener->Listening());
    }
    static void TearDownTestSuite()
    {
        delete listener;
        DeleteFileA(desktopFile.c_str());
        RemoveTree(root);
    }

    void SetUp() override
    {
        ReplaceSettings(SettingsRecord{});
        CancelRequests = 0;
        OwnerEndsMenu = true;
        owner = CreateOwnerStandIn();
        ASSERT_NE(owner, nullptr);
        EmptyClipboardNow();
        StartCommandThread = RecordingStarter;
    }
    void TearDown() override
    {
        StartCommandThread = savedStarter;
        SignalNoItemMenu = savedSignal;
        // Still set only when the test did not get to the end of EndsCleanly, for example after a
        // failed assertion. The worker is then brought to an end here, so that its windows and
        // flags do not spill over into the next test.
        if (worker) {
            ResumeThread(worker);   // a suspended worker left by a failed test
            // Esc is posted straight to the menu windows of the worker and not typed, so it
            // arrives whichever window has the foreground after a failure.
            for (HWND menu : WindowsOfClass(MenuWindowClass, workerId))
                PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            EXPECT_EQ(WaitForSingleObject(worker, MenuTimeoutMs), WAIT_OBJECT_0) << "the worker did not end";
            CloseHandle(worker);
        }
        // Reset after the wait, since a worker that is still running watches OwnMenuActive to
        // learn when the cascade is gone. The owner window goes last, once nothing points to it
        // any more.
        OwnMenuActive = false;
        MenuOwnerWindow = nullptr;
        DestroyWindow(owner);
    }

    // The cascade as it stands when the user right-clicks entry `index` of
    // the level that lists `holder`: levels 0 to 4 with visible menu windows.
    MenuLevel& BuildCascade(ModelFixture& model, const std::vector<std::string>& entries)
    {
        RootLevel.menuWindow = nullptr;
        model.ShowMenuWindow(RootLevel, StandInRects[0]);
        model.ShowMenuWindow(model.AddLevel(1, std::vector<std::string>{ root + "\\holder" }), StandInRects[1]);
        // The level the tests right-click in; the returned reference is good only while the model
        // lives. Levels 3 and 4 get no entries and exist for their windows: 3 is the right-clicked
        // entry's open submenu, 4 one that lies deeper.
        MenuLevel& holder = model.AddLevel(EntryLevel, entries);
        model.ShowMenuWindow(holder, StandInRects[2]);
        model.ShowMenuWindow(model.AddLevel(3, std::vector<std::string>{}), StandInRects[3]);
        model.ShowMenuWindow(model.AddLevel(4, std::vector<std::string>{}), StandInRects[4]);
        return holder;
    }

    // Right-clicks record `index` of level `level` as the owner window procedure does.
    bool RightClick(MenuLevel& level, UINT32 index)
    {
        // The state the library reads when the menu is asked for: the entry's identifier, the
        // owner to be asked to end, the flag that the cascade is up and the pointer's position.
        // All of it has to be in place before ShowItemContextMenu, as the worker starts from it.
        CurrentItemId = MakeItemCommandId(level.levelNumber, index);
        MenuOwnerWindow = owner;
        OwnMenuActive = true;
        SetCursorPos(ReleasePoint.x, ReleasePoint.y);
        // The entry's menu is to open where the pointer is, so the call waits until the new
        // position can be read back. Without it a late pointer move would make the menu open
        // elsewhere.
        WaitFor([] {
            POINT at;
            return GetCursorPos(&at) && at.x == ReleasePoint.x && at.y == ReleasePoint.y;
        }, MenuTimeoutMs);
        MenuItem& record = level.items[index];
        // Cleared so that a handle found after the call means that this very call started a
        // thread. When a waiting worker takes the job, no starter runs, and `worker` and
        // `workerId` rightly go on naming the old one.
        StartedWorker = nullptr;
        // An entry that has a link is asked about by the link itself, others by their target.
        bool started = ShowItemContextMenu(record.link ? record.link : record.target);
        if (started && StartedWorker) {
            worker = StartedWorker;
            workerId = StartedWorkerId;
        }
        return started;
    }

    DWORD WorkerThread() const { return workerId; }

    // The entry's menu once it is tracked on the worker.
    HMENU WaitForEntryMenu(HWND* window = nullptr)
    {
        HWND shown = nullptr;
        // The wait also pumps the messages of the owner window, which lives on this thread. The
        // worker's request to end the cascade is answered that way, and the menu appears only
        // after it.
        WaitFor([&] {
            std::vector<HWND> menus = WindowsOfClass(MenuWindowClass, WorkerThread());
            shown = menus.empty() ? nullptr : menus[0];
            return shown != nullptr;
        }, MenuTimeoutMs);
        if (window)
            *window = shown;
        // MN_GETHMENU makes a menu window name the menu it shows, which is the only way to the
        // worker's menu from outside. The result is null when no menu window came up within the
        // bound.
        return shown ? reinterpret_cast<HMENU>(SendMessageA(shown, MN_GETHMENU, 0, 0)) : nullptr;
    }

    // Copy clicked in the entry's menu once it is tracked on the worker.
    ::testing::AssertionResult ClickCopy()
    {
        // The failures name the step that went wrong: no menu at all, or a menu without Copy. A
        // negative result of FindMenuItem means that the text is not there.
        HWND menuWindow = nullptr;
        HMENU menu = WaitForEntryMenu(&menuWindow);
        if (!menu)
            return ::testing::AssertionFailure() << "no context menu was tracked";
        int copy = FindMenuItem(menu, "Copy");
        if (copy < 0)
            return ::testing::AssertionFailure() << "no Copy entry to click";
        return ClickMenuEntry(menuWindow, copy, MenuTimeoutMs);
    }

    // The worker has ended by itself, ItemMenuIdleMs after its last menu at
    // the latest, and left nothing behind.
    ::testing::AssertionResult EndsCleanly()
    {
        // Called without a recorded worker this is a failure and not a pass, so a test cannot
        // succeed because nothing was ever started.
        if (!worker)
            return ::testing::AssertionFailure() << "no worker";
        // The bound also covers the time a worker idles for another menu, as the assertion beside
        // MenuTimeoutMs guarantees. The checks below are only meaningful after the thread has
        // ended, since until then it may still be clearing up.
        if (WaitForSingleObject(worker, MenuTimeoutMs) != WAIT_OBJECT_0) {
            PrintThreadStacks("the worker did not end");
            return ::testing::AssertionFailure() << "the worker did not end";
        }
        CloseHandle(worker);
        // Tells TearDown that the handle is closed and no worker is left to deal with.
        worker = nullptr;
        if (ItemMenuPending || ItemMenuStarting)
            return ::testing::AssertionFailure() << "a flag is still set";
        // Asked without a thread, so that placeholders left by an earlier worker of the same test
        // are found as well.
        if (!WindowsOfClass(PlaceholderClassName).empty())
            return ::testing::AssertionFailure() << WindowsOfClass(PlaceholderClassName).size()
                                                 << " placeholders are still shown";
        if (ItemContextMenu2.load())
            return ::testing::AssertionFailure() << "the entry's menu interface is still held";
        return ::testing::AssertionSuccess();
    }

    static std::string root, desktopFile;
    static KeptRpcListener* listener;
    ComScope com;
    HWND owner = nullptr;
    // An open handle that belongs to the fixture, closed by EndsCleanly or else by TearDown; null
    // when there is no worker to wait for.
    HANDLE worker = nullptr;
    // Not reset when the worker has ended: a test still compares it with the thread a command was
    // invoked on.
    DWORD workerId = 0;
    // Read when the fixture object is built, which is before SetUp installs the recording starter,
    // so it holds the value TearDown has to restore.
    CommandThreadStarter savedStarter = StartCommandThread;
    NoMenuSignal savedSignal = SignalNoItemMenu;
};

std::string ItemContextMenu::root;
std::string ItemContextMenu::desktopFile;
KeptRpcListener* ItemContextMenu::listener;

TEST_F(ItemContextMenu, PlaceholdersCoverTheCascadeAndTheMenuOpensAtTheReleasePoint)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt" });
    // Starts counting only after the model is built. The model is still alive at the check below,
    // and its own blocks would otherwise be counted as left behind.
    AllocationCounter allocations;
    ASSERT_TRUE(RightClick(holder, 0));
    // Two flags with different spans: ItemMenuStarting covers only the time in which the worker
    // reads the menu model, while ItemMenuPending lasts until the entry's menu is done. The menu
    // thread may return to its cascade, and so free the model, once the first is cleared.
    EXPECT_FALSE(ItemMenuStarting.load()) << "returned before the worker had read the menu model";
    EXPECT_TRUE(ItemMenuPending.load());
    EXPECT_TRUE(OwnMenuActive.load()) << "the cascade ended while the worker read it";

    // levels 0 to 3 (the entry's open submenu), none deeper
    for (UINT32 n = 0; n < std::size(StandInRects); ++n) {
        SCOPED_TRACE("level " + std::to_string(n));
        HWND placeholder = PlaceholderWindows[n];
        // With EntryLevel 2 the limit is 3: levels 0 to 3 need a placeholder, and level 4 must
        // have none although its menu window is visible.
        if (n > EntryLevel + 1) {
            EXPECT_EQ(placeholder, nullptr) << "a placeholder past the current entry's submenu";
            continue;
        }
        ASSERT_NE(placeholder, nullptr);
        RECT rect;
        GetWindowRect(placeholder, &rect);
        EXPECT_TRUE(EqualRect(&rect, &StandInRects[n])) << "placeholder at " << RectText(rect) << ", menu at "
                                                         << RectText(StandInRects[n]);
        char className[64] = "";
        GetClassNameA(placeholder, className, sizeof className);
        EXPECT_STREQ(className, PlaceholderClassName);
        EXPECT_TRUE(IsWindowVisible(placeholder));
        LONG_PTR exStyle = GetWindowLongPtrA(placeholder, GWL_EXSTYLE);
        EXPECT_EQ(exStyle & (WS_EX_TOPMOST | WS_EX_TOOLWINDOW), WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
    }
    // Typed keys go to the thread of the foreground window, so the Esc sent below reaches the menu
    // tracked on the worker only if that thread has the foreground.
    EXPECT_EQ(GetForegroundWindow(), PlaceholderWindows[0]) << "the level-0 placeholder does not have the foreground";

    HWND menuWindow = nullptr;
    HMENU menu = WaitForEntryMenu(&menuWindow);
    ASSERT_NE(menu, nullptr) << "no context menu was tracked on the worker";
    // Exactly one request is expected, and it can be counted here because the menu is shown only
    // after the cascade has ended.
    EXPECT_EQ(CancelRequests.load(), 1) << "the owner was asked to end its menu " << CancelRequests.load() << " times";
    RECT menuRect;
    GetWindowRect(menuWindow, &menuRect);
    EXPECT_EQ(menuRect.left, ReleasePoint.x);
    EXPECT_EQ(menuRect.top, ReleasePoint.y);
    EXPECT_GE(FindMenuItem(menu, "Copy"), 0) << "the shell's menu for a file has no Copy";
    // A negative position is the wanted result: the library's own entry must not turn up in the
    // menu of one of its entries.
    EXPECT_LT(FindMenuItem(menu, "Treelace"), 0);
    EXPECT_NE(ItemContextMenu2.load(), nullptr) << "the shell's item menu offers IContextMenu2";
    EXPECT_TRUE(ItemMenuPending.load()) << "cleared while the menu is tracked";
    for (HWND placeholder : { PlaceholderWindows[0], PlaceholderWindows[1], PlaceholderWindows[2] })
        EXPECT_TRUE(IsWindowVisible(placeholder)) << "the frozen image went while the menu is tracked";

    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(EndsCleanly());
    // Read after the worker's end, so whatever it copied from the model for its own use has to be
    // freed by now.
    EXPECT_EQ(allocations.Live(), 0) << "blocks of the shell allocator were left behind";
    EXPECT_TRUE(ClipboardFiles().empty()) << "Esc invoked a command";
    // The file must still be there, since Esc must not have run a command such as Delete either.
    EXPECT_NE(GetFileAttributesA((root + "\\holder\\copied.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(ItemContextMenu, CopyPutsTheEntryOnTheClipboardAgainAndAgain)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt", root + "\\holder\\second.txt" });
    // A list with a single identifier, relative to the desktop. Its parent is the desktop folder
    // itself, where the files in `holder` have a folder that must be bound first.
    shell_test::List onDesktop(DesktopChildList("desktop-entry.txt"));
    ASSERT_NE(onDesktop, nullptr);
    MenuLevel& desktopLevel = model.AddLevel(5, std::vector<LPCITEMIDLIST>{ onDesktop.get() });

    struct Case {
        const char* what;
        MenuLevel& level;
        UINT32 index;
        std::string file;
    } cases[] = {
        { "an entry two levels deep", holder, 0, root + "\\holder\\copied.txt" },
        { "another entry, the class already registered", holder, 1, root + "\\holder\\second.txt" },
        { "an entry of the desktop", desktopLevel, 0, desktopFile },
    };
    UINT idListFormat = RegisterClipboardFormatA(CFSTR_SHELLIDLIST);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmptyClipboardNow();
        ASSERT_TRUE(RightClick(c.level, c.index));
        ASSERT_TRUE(ClickCopy());
        // Ending the worker in each round makes the next case start a new one, which then has to
        // cope with a window class that is registered already.
        ASSERT_TRUE(EndsCleanly());
        // the worker and its apartment are gone: what it copied must outlive them
        std::vector<std::string> files = ClipboardFiles();
        ASSERT_EQ(files.size(), 1u) << "CF_HDROP holds " << files.size() << " files";
        // Paths are compared without regard to case, as the shell may spell one differently from
        // the fixture.
        EXPECT_EQ(lstrcmpiA(files[0].c_str(), c.file.c_str()), 0) << "copied " << files[0];
        EXPECT_TRUE(IsClipboardFormatAvailable(idListFormat)) << "no Shell IDList Array on the clipboard";
    }
}

// The worker ends a while after the command: a handler must not leave the
// command to be finished later on its thread.
TEST_F(ItemContextMenu, ACommandIsInvokedToBeDoneWithinTheCall)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt" });
    shell_test::List parent = shell_test::AbsoluteList(root + "\\holder");
    IShellFolder* real = BindToFolder(DesktopFolder, parent.get());
    ASSERT_NE(real, nullptr);
    InvokeRecordingMenu handler;
    RecordingMenuFolder folder(real, &handler);
    IShellFolder* desktop = DesktopFolder;
    StandInDesktop standIn(desktop, parent.get(), &folder);
    DesktopFolder = &standIn;

    // nothing may stop the test before the worker is done with the stand-ins
    bool started = RightClick(holder, 0);
    HWND menuWindow = nullptr;
    HMENU menu = started ? WaitForEntryMenu(&menuWindow) : nullptr;
    int entry = menu ? FindMenuItem(menu, InvokeRecordingMenu::EntryName) : -1;
    ::testing::AssertionResult clicked = entry >= 0 ? ClickMenuEntry(menuWindow, entry, MenuTimeoutMs)
                                                    : ::testing::AssertionFailure() << "not clicked";
    // A worker whose menu was not clicked would go on tracking it, and EndsCleanly would run into
    // its bound; Esc ends the menu first.
    if (started && !clicked)
        SendKeyPress(VK_ESCAPE);
    ::testing::AssertionResult ended = started ? EndsCleanly() : ::testing::AssertionFailure() << "not started";
    // Put back only after the worker has ended and before the first ASSERT, which returns from the
    // test at once and would leave the global pointing at a destroyed object.
    DesktopFolder = desktop;
    real->Release();

    ASSERT_TRUE(started);
    ASSERT_NE(menu, nullptr) << "no context menu was tracked";
    ASSERT_GE(entry, 0) << "the handler's entry is not in the entry's menu";
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(ended);
    ASSERT_EQ(handler.invocations.load(), 1) << "the command was invoked " << handler.invocations.load() << " times";
    // SEE_MASK_FLAG_DDEWAIT and CMIC_MASK_NOASYNC are the same bit. It tells a handler to finish
    // within InvokeCommand, which matters because the thread and its apartment do not last.
    EXPECT_EQ(handler.mask & SEE_MASK_FLAG_DDEWAIT, DWORD(SEE_MASK_FLAG_DDEWAIT))
        << "invoked without CMIC_MASK_NOASYNC: the handler may finish it on a thread about to end (mask 0x"
        << std::hex << handler.mask << ")";
    // The worker has to pass the offset within the handler's range and not the menu identifier:
    // the handler's only entry has offset 0, whatever identifier it was inserted under.
    EXPECT_EQ(handler.verb, MAKEINTRESOURCEA(0)) << "not the handler's first command";
    EXPECT_EQ(handler.thread, WorkerThread()) << "invoked on another thread than the entry menu's worker";
}

TEST_F(ItemContextMenu, AnotherEntrysMenuWhileTheFirstCommandStillRuns)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt", root + "\\holder\\second.txt" });
    ASSERT_TRUE(RightClick(holder, 0));
    HWND menuWindow = nullptr;
    HMENU menu = WaitForEntryMenu(&menuWindow);
    int properties = menu ? FindMenuItem(menu, "Properties") : -1;
    ASSERT_GE(properties, 0) << "no Properties entry";
    ASSERT_TRUE(ClickMenuEntry(menuWindow, properties, MenuTimeoutMs));
    // the property sheet runs inside InvokeCommand, on the first worker
    HANDLE first = worker;
    // Kept apart from the fixture's fields, which the second right click overwrites; from here on
    // the test itself has to wait for the first worker and close its handle.
    DWORD firstId = workerId;
    HWND sheet = nullptr;
    // Dialogs have the window class #32770, and only those of the first worker's thread count. The
    // sheet proves that the command is still running there.
    ASSERT_TRUE(WaitFor([&] {
        std::vector<HWND> dialogs = WindowsOfClass("#32770", firstId);
        sheet = dialogs.empty() ? nullptr : dialogs[0];
        return sheet != nullptr;
    }, MenuTimeoutMs)) << "no property sheet appeared";
    // The flag has to be cleared before the command is invoked and not after it, or a property
    // sheet left open would block the menus of all other entries.
    ASSERT_FALSE(ItemMenuPending.load()) << "still pending while the command runs";

    // The handle lives on in `first`. With the field empty, RightClick has to record a second
    // worker, and no helper can mistake the busy one for it.
    worker = nullptr;
    ASSERT_TRUE(RightClick(holder, 1)) << "the second entry's menu was refused";
    ASSERT_NE(WaitForEntryMenu(), nullptr) << "the second entry's menu was not shown";
    // Taken while both workers are alive, to be compared after the first has finished: the
    // placeholder table, the pending flag and the menu interface are globals which both threads
    // use.
    std::vector<HWND> placeholders = WindowsOfClass(PlaceholderClassName, workerId);
    IContextMenu2* shown = ItemContextMenu2.load();
    ASSERT_NE(shown, nullptr);

    // Closing the sheet lets InvokeCommand return, so the first worker clears up while the
    // second's menu is being tracked. Each check that follows is about something it must recognise
    // as not its own.
    PostMessageA(sheet, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(first, MenuTimeoutMs), WAIT_OBJECT_0) << "the first worker did not end";
    CloseHandle(first);
    EXPECT_TRUE(ItemMenuPending.load()) << "the first worker cleared the second's flag";
    EXPECT_EQ(ItemContextMenu2.load(), shown) << "the first worker took the second's menu interface";
    EXPECT_EQ(WindowsOfClass(PlaceholderClassName, workerId), placeholders)
        << "the first worker touched the second's placeholders";
    EXPECT_EQ(GetWindowThreadProcessId(PlaceholderWindows[0], nullptr), workerId)
        << "the table no longer holds the second's placeholder of level 0";
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(EndsCleanly());
}

// Under Wine every apartment that put data on the clipboard leaves the RPC
// server an endpoint that is never removed, and the server's wait takes at
// most 64: with a worker and its apartment for each entry's menu, the 63rd
// Copy hung inside OleSetClipboard. One worker serves the whole run, and what
// it copied stays once it is gone.
TEST_F(ItemContextMenu, SeventyCopiesInOneProcessStayPasteable)
{
    ModelFixture model;
    std::string files[] = { root + "\\holder\\copied.txt", root + "\\holder\\second.txt" };
    MenuLevel& holder = BuildCascade(model, { files[0], files[1] });
    std::string first;
    int started = 0;
    // The two files take turns, so content left over from the run before shows up as the wrong
    // file instead of passing for a new copy.
    for (int run = 0; run < ManyCopies; ++run) {
        SCOPED_TRACE("copy " + std::to_string(run));
        UINT32 index = UINT32(run % 2);
        EmptyClipboardNow();
        HANDLE earlier = worker;
        ASSERT_TRUE(RightClick(holder, index));
        // RightClick changes the handle only when a thread was started. The earlier one is still
        // open at this point, so a new handle cannot have the same value by chance.
        if (worker != earlier) {
            ++started;
            if (earlier) {
                EXPECT_EQ(WaitForSingleObject(earlier, MenuTimeoutMs), WAIT_OBJECT_0)
                    << "an earlier worker did not end";
                CloseHandle(earlier);
            }
        }
        ASSERT_TRUE(ClickCopy());
        // the clipboard is read once the command is over: opened meanwhile, it
        // would make the worker's OleSetClipboard fail
        bool over = WaitFor([this] {
            // The copy is over when the worker reports that it is waiting for another menu, or
            // when it has already ended because the next one was long in coming.
            return WaitingItemMenuWorker() == workerId || WaitForSingleObject(worker, 0) == WAIT_OBJECT_0;
        }, MenuTimeoutMs);
        if (!over)
            PrintThreadStacks("the copy did not end");
        ASSERT_TRUE(over) << "the copy did not end";
        std::vector<std::string> copied = ClipboardFiles();
        ASSERT_EQ(copied.size(), 1u) << "CF_HDROP holds " << copied.size() << " files";
        EXPECT_EQ(lstrcmpiA(copied[0].c_str(), files[index].c_str()), 0) << "copied " << copied[0];
        // Taken after the first copy and not before it, so that the cost of the worker and of
        // loading the shell's code is in both figures and the difference shows growth per copy.
        if (run == 0)
            first = ProcessFigures();
    }
    std::printf("%d copies, %d workers started: after the first %s, after the last %s\n", ManyCopies, started,
                first.c_str(), ProcessFigures().c_str());
    std::fflush(stdout);
    // One start for 70 copies: the first right click starts the worker, and the other 69 have to
    // find it waiting, which asks each round to come within the worker's idle time.
    EXPECT_EQ(started, 1) << "the waiting worker was not given the next entry's menu";
    ASSERT_TRUE(EndsCleanly());
    std::vector<std::string> copied = ClipboardFiles();
    ASSERT_EQ(copied.size(), 1u) << "nothing stayed on the clipboard once the worker was gone";
    // The last run is 70 - 1 = 69, and 69 % 2 = 1, so the second file has to be the one that
    // stayed.
    EXPECT_EQ(lstrcmpiA(copied[0].c_str(), files[(ManyCopies - 1) % 2].c_str()), 0) << "copied " << copied[0];
}

TEST_F(ItemContextMenu, TheHandlerAddsNothingToTheEntrysMenu)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt" });
    // the shell would hand it the entry's own data object
    shell_test::List parent = shell_test::AbsoluteList(root + "\\holder");
    IShellFolder* folder = BindToFolder(DesktopFolder, parent.get());
    // Points into the entry's own list and is not freed separately; a folder takes its items by
    // this last identifier alone.
    LPITEMIDLIST child = ILFindLastID(holder.items[0].target);
    LPCITEMIDLIST children[] = { child };
    ASSERT_EQ(folder->GetUIObjectOf(nullptr, 1, children, IID_IDataObject, nullptr,
                                    reinterpret_cast<void**>(&ProbeData)), S_OK);
    folder->Release();

    ASSERT_TRUE(RightClick(holder, 0));
    ASSERT_NE(WaitForEntryMenu(), nullptr);
    Probe = {};
    ProbeDone = false;
    // Set last: the results and ProbeDone are reset before the probe is ordered, so the test
    // cannot read those of an earlier state. The hook is installed after that and finds the order
    // waiting.
    ProbeWanted = true;
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, ProbeHook, GetModuleHandleA(nullptr), WorkerThread());
    ASSERT_NE(hook, nullptr);
    // WM_NULL has no effect in itself. It only gives the worker's menu loop a message to retrieve,
    // and that calls the hook and with it the probe on the worker's thread.
    PostMessageA(PlaceholderWindows[0], WM_NULL, 0, 0);
    bool probed = WaitFor([] { return ProbeDone.load(); }, MenuTimeoutMs);
    UnhookWindowsHookEx(hook);
    ASSERT_TRUE(probed) << "the worker's thread never ran the handler";
    EXPECT_EQ(Probe.initialize, S_OK);
    // Initialize is to succeed and the query to claim nothing: the code part 0 tells the shell
    // that no identifiers were used, so the entry's menu is built on as if the handler were not
    // there.
    EXPECT_EQ(Probe.query, MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0)) << "the handler claimed command identifiers";
    EXPECT_EQ(Probe.entries, 0) << "the handler added entries to the entry's menu";
    // The table still holds the very same level object. A model rebuilt by the probe would have
    // freed the levels that the cascade and this test go on using.
    EXPECT_EQ(LevelTable[EntryLevel], &holder) << "Initialize rebuilt the menu model";

    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(EndsCleanly());
    ProbeData->Release();
    ProbeData = nullptr;
}

TEST_F(ItemContextMenu, ACascadeThatDoesNotEndShowsNothingAfterTheBound)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt", root + "\\holder\\second.txt" });
    OwnerEndsMenu = false;
    DWORD start = GetTickCount();
    ASSERT_TRUE(RightClick(holder, 0));
    // Kept for the lookup of menu windows once the worker has ended.
    DWORD thread = WorkerThread();
    // one entry's menu at a time: the second right click is refused
    EXPECT_FALSE(ShowItemContextMenu(holder.items[1].target));
    EXPECT_TRUE(ItemMenuPending.load());
    ASSERT_NE(worker, nullptr);
    // the owner's messages are pumped meanwhile: it hears the cancel request and ignores it
    ASSERT_TRUE(WaitFor([this] { return WaitForSingleObject(worker, 0) == WAIT_OBJECT_0; },
                        CascadeEndTimeoutMs + MenuTimeoutMs));
    DWORD waited = GetTickCount() - start;
    // GetTickCount moves in steps of several milliseconds, hence the slack of 100. The unsigned
    // difference stays right even if the counter wraps during the wait.
    EXPECT_GE(waited, CascadeEndTimeoutMs - 100) << "gave up after " << waited << " ms";
    EXPECT_TRUE(WindowsOfClass(MenuWindowClass, thread).empty()) << "a menu was shown";
    EXPECT_TRUE(EndsCleanly());
    EXPECT_GE(CancelRequests.load(), 1);
}

// What the worker was doing when a message sent to its placeholder arrived.
constexpr UINT PlaceholderProbe = WM_APP + 7;
std::atomic<int> ProbesDelivered;
std::atomic<bool> ProbedWhilePending;

LRESULT CALLBACK PlaceholderProbeHook(int code, WPARAM wParam, LPARAM lParam)
{
    // The pointer may be followed only when the code is HC_ACTION, which the condition checks
    // first.
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent->message == PlaceholderProbe) {
        // The hook runs on the worker's thread just before the window procedure gets the message,
        // so the flag shows what the worker was doing at that moment and not when the sender got
        // its answer.
        ProbedWhilePending = ItemMenuPending.load();
        ++ProbesDelivered;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The placeholders are top-level windows on the worker: while it waits for
// the cascade to end, a thread that sends to them (a broadcast reaches them
// all) gets its answer.
TEST_F(ItemContextMenu, ThePlaceholdersAnswerWhileTheWorkerWaitsForTheCascadeToEnd)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt" });
    OwnerEndsMenu = false;
    ASSERT_TRUE(RightClick(holder, 0));
    HWND placeholder = PlaceholderWindows[0];
    ASSERT_NE(placeholder, nullptr);
    ProbesDelivered = 0;
    ProbedWhilePending = false;
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, PlaceholderProbeHook, GetModuleHandleA(nullptr), WorkerThread());
    ASSERT_NE(hook, nullptr);
    DWORD_PTR answer = 0;
    // A message sent from another thread is delivered only when the receiver looks at its queue,
    // so an answer proves that the worker pumps while it waits. Success is the return value; what
    // the placeholder itself answers does not matter.
    BOOL answered = SendMessageTimeoutA(placeholder, PlaceholderProbe, 0, 0, SMTO_NORMAL, MenuTimeoutMs, &answer);
    // Read before the hook is removed, as that call may overwrite the error.
    DWORD error = GetLastError();
    UnhookWindowsHookEx(hook);
    // the cascade ends: the entry's menu follows
    OwnMenuActive = false;
    HMENU menu = WaitForEntryMenu();
    if (menu)
        SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(answered) << "the placeholder did not answer (error " << error << ")";
    EXPECT_EQ(ProbesDelivered.load(), 1);
    // The wait for the cascade is bounded: an answer that came after it had run out would still
    // count as answered, and only the flag recorded in the hook shows the difference.
    EXPECT_TRUE(ProbedWhilePending.load()) << "the placeholder answered only once the worker had given up waiting";
    EXPECT_NE(menu, nullptr) << "no menu once the cascade had ended";
    EXPECT_TRUE(EndsCleanly());
}

// An entry below a file: no folder binds for its parent, and the desktop,
// which knows an item by the entry's last identifier, must not stand in.
TEST_F(ItemContextMenu, AnEntryWhoseFolderCannotBeBoundGetsNoMenu)
{
    // Its last identifier is the one put below the file. If the desktop stood in for the missing
    // folder, this real item would get the menu, and a command chosen there would hit the wrong
    // file.
    std::string victim = PlaceOnDesktop("item-menu-victim.txt");
    shell_test::List victimChild(DesktopChildList("item-menu-victim.txt"));
    ASSERT_NE(victimChild, nullptr);
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\second.txt" });
    MenuItem& entry = holder.items[0];
    // The record owns its list as a block of the shell allocator, so the old one is freed before
    // it is replaced, and release() hands the new one over to the record.
    FreeShellBlock(entry.target);
    entry.target = shell_test::ListBelowFile(root + "\\holder\\copied.txt", victimChild.get()).release();
    ASSERT_NE(entry.target, nullptr);
    NoMenuSignals = 0;
    SignalNoItemMenu = CountNoMenuSignal;

    ASSERT_TRUE(RightClick(holder, 0));
    bool menuShown = false;
    // Ends on whichever comes first, a menu or the worker's end, so the good case does not have to
    // sit out the whole bound.
    WaitFor([&] {
        menuShown = !WindowsOfClass(MenuWindowClass, WorkerThread()).empty();
        return menuShown || WaitForSingleObject(worker, 0) == WAIT_OBJECT_0;
    }, MenuTimeoutMs);
    EXPECT_FALSE(menuShown) << "a menu was shown for the desktop's item of the same name";
    EXPECT_TRUE(EndsCleanly());
    EXPECT_EQ(NoMenuSignals.load(), 1) << "the user was not told that there is no menu";
    EXPECT_NE(GetFileAttributesA(victim.c_str()), INVALID_FILE_ATTRIBUTES) << "the desktop's item went";
    // The right click ends the cascade even though no menu follows. The wait pumps the owner's
    // messages, because the request may not have been delivered yet.
    EXPECT_TRUE(WaitFor([] { return CancelRequests > 0; }, MenuTimeoutMs)) << "the cascade was not ended";
    DeleteFileA(victim.c_str());
}

TEST_F(ItemContextMenu, ASlowBindingParentDoesNotHoldTheMenuThread)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt" });
    SlowBindingDesktop slow(DesktopFolder);
    IShellFolder* desktop = DesktopFolder;
    DesktopFolder = &slow;
    bool started = RightClick(holder, 0);
    // Read at once after the call returns, while the binding cannot have finished: the menu thread
    // must be free again before the slow folder is done.
    bool handedOver = !ItemMenuStarting;
    bool reachedBind = started && WaitFor([&] { return slow.binding.load(); }, MenuTimeoutMs);
    // Let go before any ASSERT can leave the test, since the worker may be held inside `slow`,
    // which lives on this stack.
    slow.LetGo();
    HMENU menu = started ? WaitForEntryMenu() : nullptr;
    // By the time the menu is shown the binding is over, so the global can be set back.
    DesktopFolder = desktop;
    ASSERT_TRUE(started);
    EXPECT_TRUE(handedOver) << "returned before the worker had put the frozen image up";
    EXPECT_TRUE(reachedBind) << "the worker never bound the entry's folder";
    EXPECT_FALSE(slow.waitedOut.load()) << "the menu thread waited for the binding";
    ASSERT_NE(menu, nullptr) << "no menu once the binding was done";
    EXPECT_GE(FindMenuItem(menu, "Copy"), 0);
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(EndsCleanly());
}

// The worker has not run when the bound passes; the cascade then ends and
// frees its model before the worker reads anything.
TEST_F(ItemContextMenu, AWorkerSlowToStartHoldsTheMenuThreadOnlyForABound)
{
    // Starts before the model here, because the inner block destroys the model before the check.
    // Its blocks have to be gone by then, and so do the worker's own copies.
    AllocationCounter allocations;
    {
        ModelFixture model;
        MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt" });
        StartCommandThread = SuspendedStarter;
        // Succeeds although the worker has not run a single instruction: the menu thread waits
        // only for a bound and then returns, leaving both flags set for the worker to clear.
        ASSERT_TRUE(RightClick(holder, 0));
        ASSERT_NE(worker, nullptr);
        EXPECT_TRUE(ItemMenuStarting.load()) << "the suspended worker cleared the flag";
        EXPECT_TRUE(ItemMenuPending.load());
    }
    // The model was destroyed at the end of the block above, so from here on the worker can only
    // live on what was copied for it when it was started.
    ResumeThread(worker);
    HMENU menu = WaitForEntryMenu();
    ASSERT_NE(menu, nullptr) << "the worker showed no menu from what it was given";
    EXPECT_GE(FindMenuItem(menu, "Copy"), 0);
    EXPECT_EQ(CancelRequests.load(), 1);
    SendKeyPress(VK_ESCAPE);
    EXPECT_TRUE(EndsCleanly());
    EXPECT_EQ(allocations.Live(), 0) << "blocks of the shell allocator were left behind";
}

TEST_F(ItemContextMenu, AWorkerThatCannotStartLeavesNothingSet)
{
    ModelFixture model;
    MenuLevel& holder = BuildCascade(model, { root + "\\holder\\copied.txt" });
    StartCommandThread = FailingStarter;
    // With no thread started, `worker` stays null and TearDown has nothing to wait for. The
    // cascade must not be asked to end either, so the user keeps the menu that is open.
    EXPECT_FALSE(RightClick(holder, 0));
    EXPECT_FALSE(ItemMenuPending.load());
    EXPECT_FALSE(ItemMenuStarting.load());
    EXPECT_TRUE(WindowsOfClass(PlaceholderClassName).empty());
    EXPECT_EQ(CancelRequests.load(), 0);
}

TEST_F(ItemContextMenu, PlaceholdersPassOwnerDrawingToTheEntrysMenu)
{
    ASSERT_TRUE(RegisterPlaceholderClass());
    ASSERT_TRUE(RegisterPlaceholderClass()) << "a second registration is not an error";
    // The window is never shown and has no menu of its own; it only gives the window procedure a
    // valid handle to work with.
    HWND placeholder = CreateWindowExA(0, PlaceholderClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                       ModuleInstance, nullptr);
    ASSERT_NE(placeholder, nullptr);
    RecordingMenu menu;
    MEASUREITEMSTRUCT measure = {};
    DRAWITEMSTRUCT draw = {};
    HMENU popup = CreatePopupMenu();
    // The first three are the messages IContextMenu2 exists for, owner drawing and the filling of
    // submenus. The other two show that the placeholder does not pass on everything it gets.
    struct Case {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool forwarded;
    } cases[] = {
        { WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure), true },
        { WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw), true },
        { WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), MAKELPARAM(2, FALSE), true },
        { WM_MENUSELECT, 0, 0, false },
        { WM_NULL, 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("message 0x" + std::to_string(c.message));
        ItemContextMenu2 = &menu;
        menu.calls.clear();
        // Calls the procedure directly, without a queue. Each message goes in twice, with a menu
        // set and then without, so a count of 1 also proves that the second call left the recorder
        // alone.
        PlaceholderWindowProc(placeholder, c.message, c.wParam, c.lParam);
        ItemContextMenu2 = nullptr;
        PlaceholderWindowProc(placeholder, c.message, c.wParam, c.lParam);   // without a menu: nothing to call
        ASSERT_EQ(menu.calls.size(), c.forwarded ? 1u : 0u);
        if (c.forwarded) {
            EXPECT_EQ(menu.calls[0].message, c.message);
            EXPECT_EQ(menu.calls[0].wParam, c.wParam);
            EXPECT_EQ(menu.calls[0].lParam, c.lParam);
        }
    }
    DestroyMenu(popup);
    DestroyWindow(placeholder);
}

} // namespace

namespace {

// Through the host, with real right clicks on the cascade's entries.
class ItemMenuThroughHost : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        root = FreshFixtureFolder("item-menu-host");
        // `empty` gets no entries, so its menu is the one that shows "(Empty)".
        BuildTree(root, { "holder\\", "holder\\picked.txt", "holder\\other.txt", "empty\\" });
        desktopFile = PlaceOnDesktop("host-desktop-entry.txt");
    }
    static void TearDownTestSuite()
    {
        CascadeDriver::FinishSuite();
        DeleteFileA(desktopFile.c_str());
        RemoveTree(root);
    }

    void SetUp() override
    {
        // The files in the tree are text files, so this extension has to be among those listed for
        // the cascade to show them.
        ListFilesWith("txt");
        EmptyClipboardNow();
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }
    void TearDown() override
    {
        // Set only when a test stopped before WorkerEnded. The worker has to be gone before the
        // driver stops, as it still runs the handler's code.
        if (worker) {
            for (HWND menu : WindowsOfClass(MenuWindowClass, workerId))
                PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            EXPECT_EQ(WaitForSingleObject(worker, MenuTimeoutMs), WAIT_OBJECT_0) << "the worker did not end";
            CloseHandle(worker);
        }
        driver.Stop();
    }

    // The cascade opened down to the level that lists `name`, on the host's
    // menu for `folder`; the level's number, or 0.
    UINT32 OpenCascadeTo(const std::string& folder, int csidl, const std::vector<std::string>& folders)
    {
        ::testing::AssertionResult opened = driver.OpenCascadeDown(folder, folders, csidl);
        EXPECT_TRUE(opened);
        // Level 0 is the host's menu and level 1 lists the folder it was opened for, so each
        // folder opened adds one: { "holder" } gives 1 + 1 = 2 and an empty list gives 1. The
        // value 0 is free to mean failure.
        return opened ? UINT32(folders.size() + 1) : 0;
    }

    // Right-clicks the entry `name` of `level`; the release point, and the
    // screen rectangles of the cascade's menus just before.
    bool RightClick(UINT32 level, const std::string& name, POINT& point, std::vector<RECT>& menus)
    {
        MenuLevel* shown = CascadeDriver::Level(level);
        int position = CascadeDriver::PositionOf(shown->menu, name);
        RECT rect;
        // The checks build on one another: an entry that was not found has no position to
        // highlight, and its rectangle is asked for only once it is highlighted.
        if (position < 0 || !driver.Highlight(level, position) || !MenuItemScreenRect(shown->menu, position, &rect))
            return false;
        // Taken before the click, because the cascade's windows disappear as soon as the worker
        // has it ended, and the placeholders are compared with them afterwards.
        menus.clear();
        for (UINT32 n = 0; n <= level; ++n) {
            RECT window = {};
            GetWindowRect(CascadeDriver::Level(n)->menuWindow, &window);
            menus.push_back(window);
        }
        // A third of the way in and at half height, well inside the entry. A rectangle from 100 to
        // 400 across and 50 to 70 down gives the point 200, 60.
        point = { rect.left + (rect.right - rect.left) / 3, (rect.top + rect.bottom) / 2 };
        driver.host.Click(point, true);
        return WorkerStarted();
    }

    // Once the entry's menu was asked for: its worker has put the frozen
    // image up; false when none did within the bound.
    bool WorkerStarted()
    {
        // Both conditions are needed: the table gets its first window while the worker is still
        // setting up, and the cleared flag alone is also the state before anything was asked for.
        if (!WaitFor([] { return PlaceholderWindows[0] != nullptr && !ItemMenuStarting; }, MenuTimeoutMs))
            return false;
        // The handler starts its worker by itself here, with no recording starter in between, so
        // the thread is found through the window it owns. SYNCHRONIZE is all the access that
        // waiting for its end takes.
        workerId = GetWindowThreadProcessId(PlaceholderWindows[0], nullptr);
        worker = OpenThread(SYNCHRONIZE, FALSE, workerId);
        return worker != nullptr;
    }

    HMENU WaitForEntryMenu(HWND& window)
    {
        window = nullptr;
        WaitFor([&] {
            std::vector<HWND> menus = WindowsOfClass(MenuWindowClass, workerId);
            window = menus.empty() ? nullptr : menus[0];
            return window != nullptr;
        }, MenuTimeoutMs);
        return window ? reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0)) : nullptr;
    }

    ::testing::AssertionResult WorkerEnded()
    {
        // The counterpart of EndsCleanly for this suite. It needs a worker opened by
        // WorkerStarted, and closing the handle here tells TearDown that nothing is left to do.
        if (WaitForSingleObject(worker, MenuTimeoutMs) != WAIT_OBJECT_0) {
            PrintThreadStacks("the worker did not end");
            return ::testing::AssertionFailure() << "the worker did not end";
        }
        CloseHandle(worker);
        worker = nullptr;
        if (ItemMenuPending)
            return ::testing::AssertionFailure() << "ItemMenuPending is still set";
        if (!WindowsOfClass(PlaceholderClassName).empty())
            return ::testing::AssertionFailure() << "placeholders are still shown";
        return ::testing::AssertionSuccess();
    }

    static std::string root, desktopFile;
    ComScope com;
    CascadeDriver driver;
    HANDLE worker = nullptr;
    DWORD workerId = 0;
};

std::string ItemMenuThroughHost::root;
std::string ItemMenuThroughHost::desktopFile;

TEST_F(ItemMenuThroughHost, ARightClickTwoLevelsDeepFreezesTheCascadeUnderTheEntrysMenu)
{
    UINT32 level = OpenCascadeTo(root, -1, { "holder" });
    ASSERT_EQ(level, 2u) << "the cascade did not open down to holder";
    // Esc first, then Copy: the second right click finds the class registered
    for (bool choose : { false, true }) {
        SCOPED_TRACE(choose ? "Copy" : "Esc");
        if (choose) {
            // The host must have finished tracking its first menu before it is made to open
            // another one.
            ASSERT_TRUE(driver.host.WaitForMenuEnd(MenuTimeoutMs));
            ASSERT_EQ(OpenCascadeTo(root, -1, { "holder" }), level);
        }
        POINT point;
        std::vector<RECT> menus;
        ASSERT_TRUE(RightClick(level, "picked.txt", point, menus)) << "no item menu worker started";
        for (UINT32 n = 0; n <= level; ++n) {
            RECT placeholder = {};
            GetWindowRect(PlaceholderWindows[n], &placeholder);
            // An empty rectangle means that the menu had no window to measure. It is checked on
            // its own, since two empty rectangles could otherwise pass as equal.
            EXPECT_FALSE(IsRectEmpty(&menus[n])) << "level " << n << " showed no menu window";
            EXPECT_TRUE(EqualRect(&placeholder, &menus[n])) << "level " << n << ": placeholder at "
                                                             << RectText(placeholder) << ", menu at "
                                                             << RectText(menus[n]);
        }
        HWND menuWindow;
        HMENU menu = WaitForEntryMenu(menuWindow);
        ASSERT_NE(menu, nullptr) << "the entry's menu was not shown";
        EXPECT_TRUE(driver.host.WaitForMenuEnd(MenuTimeoutMs)) << "the cascade did not end under the entry's menu";
        EXPECT_FALSE(OwnMenuActive.load());
        RECT shown;
        GetWindowRect(menuWindow, &shown);
        // A pixel of tolerance in each direction between the point clicked and the corner of the
        // menu.
        EXPECT_TRUE(std::abs(shown.left - point.x) <= 1 && std::abs(shown.top - point.y) <= 1)
            << "the menu opened at " << shown.left << "," << shown.top << ", released at " << point.x << ","
            << point.y;
        for (UINT32 n = 0; n <= level; ++n)
            EXPECT_TRUE(IsWindowVisible(PlaceholderWindows[n])) << "the frozen image of level " << n << " went";
        int copy = FindMenuItem(menu, "Copy");
        ASSERT_GE(copy, 0) << "the shell's menu has no Copy";
        if (choose) {
            ASSERT_TRUE(ClickMenuEntry(menuWindow, copy, MenuTimeoutMs));
        } else {
            SendKeyPress(VK_ESCAPE);
        }
        // The clipboard is read only after this, as opening it while the worker copies could make
        // the copy fail.
        ASSERT_TRUE(WorkerEnded());
        std::vector<std::string> files = ClipboardFiles();
        if (choose) {
            ASSERT_EQ(files.size(), 1u) << "nothing was copied";
            EXPECT_EQ(lstrcmpiA(files[0].c_str(), (root + "\\holder\\picked.txt").c_str()), 0) << files[0];
        } else {
            EXPECT_TRUE(files.empty()) << "Esc invoked a command";
        }
    }
}

// The keys that ask for the highlighted entry's own menu.
const std::vector<std::vector<WORD>> EntryMenuKeys = { { VK_APPS }, { VK_SHIFT, VK_F10 } };

std::string KeysName(const std::vector<WORD>& keys)
{
    return keys.size() > 1 ? "Shift+F10" : "Apps";
}

TEST_F(ItemMenuThroughHost, TheAppsKeyAndShiftF10OpenTheEntrysMenuAtTheEntry)
{
    for (const std::vector<WORD>& keys : EntryMenuKeys) {
        SCOPED_TRACE(KeysName(keys));
        UINT32 level = OpenCascadeTo(root, -1, { "holder" });
        ASSERT_EQ(level, 2u) << "the cascade did not open down to holder";
        HMENU holder = CascadeDriver::Level(level)->menu;
        int position = CascadeDriver::PositionOf(holder, "picked.txt");
        RECT entry;
        // The keys act on the highlighted entry, so it has to be selected first. Its rectangle is
        // read while the cascade is still up, as it cannot be asked for afterwards.
        ASSERT_TRUE(driver.Highlight(level, position));
        ASSERT_TRUE(MenuItemScreenRect(holder, position, &entry));
        // the pointer away from every menu: the entry's menu must not follow it
        ASSERT_TRUE(ParkPointer());
        ASSERT_TRUE(driver.host.PressChord(keys, CascadeDriver::StepTimeoutMs));
        ASSERT_TRUE(WorkerStarted()) << "no item menu worker started";
        HWND menuWindow;
        HMENU menu = WaitForEntryMenu(menuWindow);
        ASSERT_NE(menu, nullptr) << "the entry's menu was not shown";
        EXPECT_TRUE(driver.host.WaitForMenuEnd(MenuTimeoutMs)) << "the cascade did not end under the entry's menu";
        RECT shown;
        GetWindowRect(menuWindow, &shown);
        // Where the menu belongs when no mouse button was released: an icon's width in from the
        // entry's left edge, at half its height. An entry from 40 to 60 down gives 50.
        POINT expected = { entry.left + IconWidth, (entry.top + entry.bottom) / 2 };
        EXPECT_TRUE(std::abs(shown.left - expected.x) <= 1 && std::abs(shown.top - expected.y) <= 1)
            << "the menu opened at " << shown.left << "," << shown.top << ", the entry is at " << RectText(entry);
        EXPECT_GE(FindMenuItem(menu, "Copy"), 0) << "not the shell's menu of the entry";
        SendKeyPress(VK_ESCAPE);
        ASSERT_TRUE(WorkerEnded());
        // Opening an entry's own menu ends the cascade without a choice, so the host must see 0 as
        // if its menu had been dismissed.
        EXPECT_EQ(driver.host.Result().command, 0u) << "the host was given a command";
    }
}

// Left to the menu, F10 would end it; the Treelace entry has no menu of its own.
TEST_F(ItemMenuThroughHost, TheKeysDoNothingOnTheSeparatorEmptyAndTheTreelaceEntry)
{
    // Position -1 marks the entry in the host's own menu, which is found by its text; 0 and 1 are
    // positions in the first level opened on the empty folder.
    struct Case { const char* where; int position; } cases[] = {
        { "the Treelace entry", -1 }, { "(Empty)", 0 }, { "the separator", 1 },
    };
    for (const Case& c : cases) {
        for (const std::vector<WORD>& keys : EntryMenuKeys) {
            SCOPED_TRACE(std::string(c.where) + ", " + KeysName(keys));
            if (c.position < 0) {
                ASSERT_TRUE(driver.OpenHostMenu(root + "\\empty"));
                ASSERT_TRUE(driver.host.HighlightEntry("Treelace"));
            } else {
                ASSERT_TRUE(driver.OpenCascade(root + "\\empty"));
                ASSERT_TRUE(driver.Highlight(1, c.position));
            }
            // The popup and its highlighted item are noted before the keys are pressed and
            // compared afterwards, which also catches a key that moved the selection or opened a
            // submenu.
            HMENU popup = driver.host.CurrentPopup();
            int highlighted = HighlightedMenuItem(popup);
            ASSERT_TRUE(driver.host.PressChord(keys, CascadeDriver::StepTimeoutMs));
            // the hook hands the key over synchronously: by the menu's next idle
            // a worker would have been started
            EXPECT_TRUE(driver.host.MenuTracked()) << "the menu ended";
            EXPECT_FALSE(ItemMenuPending.load()) << "an entry's menu was asked for";
            EXPECT_EQ(PlaceholderWindows[0], nullptr);
            EXPECT_EQ(driver.host.CurrentPopup(), popup);
            EXPECT_EQ(HighlightedMenuItem(popup), highlighted);
            // Looks at the visible dialogs of all threads, since a command started by mistake
            // could open one on any of them.
            EXPECT_TRUE(WindowsOfClass("#32770").empty()) << "a dialog opened";
            // Closed within the loop, so that each pair of place and keys starts from a newly
            // opened menu.
            ASSERT_TRUE(driver.CloseMenu());
            EXPECT_EQ(driver.host.Result().command, 0u) << "the host was given a command";
        }
    }
}

TEST_F(ItemMenuThroughHost, ADesktopEntrysMenuComesFromTheDesktopFolder)
{
    // The desktop is named by its CSIDL with no path, and no folder is opened below it, so its
    // entries are in level 1.
    UINT32 level = OpenCascadeTo("", CSIDL_DESKTOP, {});
    ASSERT_EQ(level, 1u);
    POINT point;
    std::vector<RECT> menus;
    ASSERT_TRUE(RightClick(level, "host-desktop-entry.txt", point, menus));
    HWND menuWindow;
    HMENU menu = WaitForEntryMenu(menuWindow);
    ASSERT_NE(menu, nullptr);
    int copy = FindMenuItem(menu, "Copy");
    ASSERT_GE(copy, 0);
    ASSERT_TRUE(ClickMenuEntry(menuWindow, copy, MenuTimeoutMs));
    ASSERT_TRUE(WorkerEnded());
    std::vector<std::string> files = ClipboardFiles();
    ASSERT_EQ(files.size(), 1u) << "nothing was copied";
    // The entry is known to the cascade only relative to the desktop, so the full path on the
    // clipboard shows that the shell took it for the right item.
    EXPECT_EQ(lstrcmpiA(files[0].c_str(), desktopFile.c_str()), 0) << files[0];
}

} // namespace
