// The commands of the real Treelace.dll, created by the host through COM,
// keep the library loaded while their workers run. A library goes from under
// its workers in one of two ways: a direct FreeLibrary of the last reference,
// or Windows freeing the libraries a thread loaded through COM when that
// thread leaves COM. Here an open is held in the shell's error box while the
// host's thread leaves COM and the reference COM took for the host goes; the
// worker still finishes, after which the library goes. The same for an
// entry's own menu, whose worker waits a while for the next entry's menu
// and then ends by itself.
//
// Wine keeps a thread's libraries when it leaves COM, so the test frees COM's
// reference itself with FreeLibrary. COM still counts the library as loaded
// after that and would call into it again, so the case runs in a fresh copy
// of this program that ends without leaving COM.
#include "base/registry_names.h"
#include "tests/host/context_menu_host.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/child_process.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr DWORD StepTimeoutMs = 15000;
constexpr POINT MenuPoint = { 150, 120 };
constexpr char ChildVariable[] = "TREELACE_COMMAND_LIBRARY_CHILD";
constexpr DWORD ChildPassed = 42;
constexpr DWORD ChildTimeoutMs = 120000;
// No program opens it: the shell shows its error box inside the open.
constexpr char UnopenedFile[] = "nothing-opens.tlnone";

// The visible window of the class (a dialog, a menu) of another thread of
// this process than `except`.
HWND WindowOfOtherThread(const char* className, DWORD except)
{
    for (HWND window = FindWindowExA(nullptr, nullptr, className, nullptr); window;
         window = FindWindowExA(nullptr, window, className, nullptr)) {
        DWORD process = 0;
        DWORD thread = GetWindowThreadProcessId(window, &process);
        if (IsWindowVisible(window) && process == GetCurrentProcessId() && thread != except)
            return window;
    }
    return nullptr;
}

// A fault ends the child at once with the fault's code, instead of waiting
// for a debugger.
LONG WINAPI EndOnFault(EXCEPTION_POINTERS* fault)
{
    DWORD code = fault->ExceptionRecord->ExceptionCode;
    std::printf("fault 0x%08lx at %p\n", static_cast<unsigned long>(code), fault->ExceptionRecord->ExceptionAddress);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The settings the library reads as it loads: files with the fixture's
// extension are listed.
void ListFilesOfTheFixture()
{
    DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKey);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const UINT32 on = 1;
    const char extensions[] = "tlnone";
    RegSetValueExA(key, UseExtensionsValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&on), sizeof on);
    RegSetValueExA(key, ExtensionListValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(extensions), sizeof extensions);
    RegCloseKey(key);
}

// The library registered, the files of a fresh fixture listed, and the host's
// menu of the fixture open on the Treelace popup, its file highlighted.
void OpenTreelacePopup(ContextMenuHost& host, std::string& root)
{
    StartWatchdog(WatchdogSeconds);
    ASSERT_TRUE(LibraryRegistration("DllRegisterServer"));
    ListFilesOfTheFixture();
    root = FreshFixtureFolder("command-library");
    WriteFile(root + "\\" + UnopenedFile);
    std::string library = BuildPath("TREELACE_DLL");

    CoInitialize(nullptr);
    ASSERT_TRUE(host.Start());
    HostMenuRequest request;
    request.target.path = root;
    request.screenPoint = MenuPoint;
    ASSERT_TRUE(host.OpenMenu(request));
    ASSERT_TRUE(host.WaitForMenuIdle(StepTimeoutMs));
    ASSERT_NE(GetModuleHandleA(library.c_str()), nullptr) << "the host did not load the library";
    ASSERT_TRUE(host.HighlightEntry("Treelace"));
    HMENU hostMenu = host.Menu();
    ASSERT_TRUE(host.PressKey(VK_RIGHT, StepTimeoutMs));
    // the file is the first entry of the Treelace popup, highlighted as it opens
    ASSERT_TRUE(WaitFor([&] {
        HMENU popup = host.CurrentPopup();
        return popup && popup != hostMenu && (GetMenuState(popup, 0, MF_BYPOSITION) & MF_HILITE);
    }, StepTimeoutMs)) << "the Treelace popup did not open with its first entry highlighted";
}

// Once the host has left and COM's reference went, the library stays while
// `worker` runs, and goes once it has ended by itself (after `release`, which
// lets it end).
void LibraryFollowsTheWorker(ContextMenuHost& host, HANDLE worker, const std::function<void()>& release)
{
    std::string library = BuildPath("TREELACE_DLL");
    host.Stop();
    ASSERT_NE(GetModuleHandleA(library.c_str()), nullptr) << "COM freed the library as the host left it";
    // the reference COM took for the host when it created the handler
    FreeLibrary(GetModuleHandleA(library.c_str()));
    EXPECT_NE(GetModuleHandleA(library.c_str()), nullptr) << "the library went while its worker runs";
    release();
    EXPECT_EQ(WaitForSingleObject(worker, StepTimeoutMs), WAIT_OBJECT_0) << "the worker did not finish";
    DWORD code = STILL_ACTIVE;
    GetExitCodeThread(worker, &code);
    EXPECT_EQ(code, 0u) << std::hex << "the worker ended with 0x" << code;
    CloseHandle(worker);
    EXPECT_TRUE(WaitFor([&] { return GetModuleHandleA(library.c_str()) == nullptr; }, StepTimeoutMs))
        << "the worker kept its reference to the library";
}

void FinishFixture(const std::string& root)
{
    RemoveTree(root);
    DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKey);
}

void OpenUnderAFreedLibrary()
{
    ContextMenuHost host;
    std::string root;
    OpenTreelacePopup(host, root);
    if (::testing::Test::HasFatalFailure())
        return;
    // the hook takes Enter: the menu loop does not go idle on it again
    ASSERT_TRUE(SendKeyPress(VK_RETURN));

    HWND box = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (box = WindowOfOtherThread("#32770", host.ThreadId())) != nullptr; },
                        StepTimeoutMs)) << "the shell showed no error box for the open";
    ASSERT_TRUE(host.WaitForMenuEnd(StepTimeoutMs)) << "the open did not end the cascade";
    HANDLE worker = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, GetWindowThreadProcessId(box, nullptr));
    ASSERT_NE(worker, nullptr);
    LibraryFollowsTheWorker(host, worker, [box] { PostMessageA(box, WM_COMMAND, IDOK, 0); });
    FinishFixture(root);
}

// The entry's own menu, held open while the library's last reference goes,
// then dismissed: its worker waits for the next entry's menu and ends by
// itself after the bound.
void EntryMenuUnderAFreedLibrary()
{
    ContextMenuHost host;
    std::string root;
    OpenTreelacePopup(host, root);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(host.PressKey(VK_APPS, StepTimeoutMs));
    HWND menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = WindowOfOtherThread("#32768", host.ThreadId())) != nullptr; },
                        StepTimeoutMs)) << "the entry's menu was not shown";
    ASSERT_TRUE(host.WaitForMenuEnd(StepTimeoutMs)) << "the cascade did not end under the entry's menu";
    HANDLE worker = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, GetWindowThreadProcessId(menu, nullptr));
    ASSERT_NE(worker, nullptr);
    LibraryFollowsTheWorker(host, worker, [] { SendKeyPress(VK_ESCAPE); });
    FinishFixture(root);
}

// Runs `body` in a fresh copy of this program (see the top of the file).
void InFreshCopy(void (*body)())
{
    if (!std::getenv(ChildVariable)) {
        EXPECT_EQ(RunCurrentTestInFreshCopy(ChildVariable, ChildTimeoutMs), ChildPassed)
            << "the child's checks failed, it hung or it faulted (see its output above)";
        return;
    }
    SetUnhandledExceptionFilter(EndOnFault);
    body();
    std::fflush(stdout);
    ExitProcess(::testing::Test::HasFailure() ? 1 : ChildPassed);
}

TEST(CommandLibrary, AnOpenFinishesAfterTheHostFreedTheLibrary)
{
    InFreshCopy(OpenUnderAFreedLibrary);
}

TEST(CommandLibrary, AnEntrysMenuWorkerLetsTheLibraryGoOnceItsWaitIsOver)
{
    InFreshCopy(EntryMenuUnderAFreedLibrary);
}

} // namespace
