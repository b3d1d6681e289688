// What the real Treelace.dll leaves on the host's thread keeps it loaded.
// A menu it was asked to fill installs hooks, which only the end of a menu
// loop takes away: a host that builds the menu and never shows it (one
// reading its verbs, or a double click asking for the default command with
// other request bits) then releases the handler and COM, which frees the
// library, and the hooks would call into unmapped code with the thread's next
// message. A subclass set on the owner after the cascade's keeps the owner
// procedure in the window's chain past the menu's end, with the same danger.
// Each case frees the library in a fresh copy of this program, since what it
// leaves mapped stays so for the process.
#include "base/class_ids.h"
#include "tests/host/shell_item.h"
#include "tests/support/child_process.h"
#include "tests/support/later_subclass.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char ChildVariable[] = "TREELACE_LIBRARY_KEPT_CHILD";
constexpr DWORD ChildPassed = 42;
constexpr DWORD ChildTimeoutMs = 60000;
constexpr DWORD UnloadTimeoutMs = 5000;
constexpr UINT FirstId = 100;
constexpr UINT LastId = 0x7FFF;
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// One handler of the library, filling `menu` for a folder as the shell would.
class LibraryHandler {
public:
    LibraryHandler(HMODULE library, const std::string& folder, HMENU menu)
    {
        auto getClassObject = ExportOf<GetClassObjectFn>(library, "DllGetClassObject");
        IClassFactory* factory = nullptr;
        if (!getClassObject ||
            FAILED(getClassObject(CLSID_TreelaceHandler, IID_IClassFactory, reinterpret_cast<void**>(&factory))))
            return;
        factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init));
        factory->Release();
        if (!init || FAILED(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&contextMenu))))
            return;
        HostTarget target;
        target.path = folder;
        filled = SUCCEEDED(item.Resolve(target, nullptr)) &&
                 SUCCEEDED(init->Initialize(nullptr, item.DataObject(), nullptr)) &&
                 contextMenu->QueryContextMenu(menu, 0, FirstId, LastId, CMF_NORMAL) ==
                     MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
    }
    ~LibraryHandler() { Release(); }
    LibraryHandler(const LibraryHandler&) = delete;
    LibraryHandler& operator=(const LibraryHandler&) = delete;

    bool Filled() const { return filled; }
    void Release()
    {
        item.Release();
        if (contextMenu)
            contextMenu->Release();
        if (init)
            init->Release();
        contextMenu = nullptr;
        init = nullptr;
    }

private:
    IShellExtInit* init = nullptr;
    IContextMenu* contextMenu = nullptr;
    ShellItem item;
    bool filled = false;
};

// Another menu loop of this thread, ended as soon as it runs.
void RunOtherMenuLoop(HWND owner)
{
    HMENU other = CreatePopupMenu();
    AppendMenuA(other, MF_STRING, 1, "Other");
    PostMessageA(owner, WM_CANCELMODE, 0, 0);
    TrackPopupMenu(other, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
    DestroyMenu(other);
}

enum class MenuCase {
    NeverShown,         // the menu's hooks are installed when the host frees the library
    LoopEnded,          // a menu loop of the thread ended first: nothing is left
    OwnerSubclassedLater,   // the menu ended with a later subclass in front of the cascade's
};

// The host's menu highlights the Treelace entry (at 1, between the handler's
// separators): the hook subclasses `owner`, as in a real menu.
void HighlightTheEntry(HWND owner, HMENU menu)
{
    constexpr UINT EntryPosition = 1;
    SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(EntryPosition, MF_POPUP | MF_HILITE), reinterpret_cast<LPARAM>(menu));
}

void FreeLibraryAfterMenu(MenuCase menuCase)
{
    std::string root = FreshFixtureFolder("library-kept");
    ASSERT_TRUE(CreateDirectoryA((root + "\\sub").c_str(), nullptr));
    std::string path = BuildPath("TREELACE_DLL");
    CoInitialize(nullptr);
    HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HMODULE library = LoadLibraryA(path.c_str());
    ASSERT_NE(library, nullptr);
    HMENU menu = CreatePopupMenu();
    LaterSubclass later;
    {
        LibraryHandler handler(library, root, menu);
        ASSERT_TRUE(handler.Filled());
        // as a shown menu ends before the host releases its handler
        if (menuCase == MenuCase::LoopEnded)
            RunOtherMenuLoop(window);
        if (menuCase == MenuCase::OwnerSubclassedLater) {
            HighlightTheEntry(window, menu);
            ASSERT_TRUE(later.Install(window, LaterSubclass::Nothing));
            SendMessageA(window, WM_EXITMENULOOP, FALSE, 0);
        }
    }
    // the host gives COM's reference back: the last one but for the menu's
    FreeLibrary(library);
    if (menuCase == MenuCase::LoopEnded) {
        EXPECT_TRUE(WaitFor([&] { return GetModuleHandleA(path.c_str()) == nullptr; }, UnloadTimeoutMs))
            << "the library stayed although nothing of its menu was left";
    } else {
        EXPECT_NE(GetModuleHandleA(path.c_str()), nullptr) << "the library went while the thread can still call it";
        // a message through the hooks or the window's chain, then the menu
        // loop that removes hooks still installed
        SendMessageA(window, WM_NULL, 0, 0);
        RunOtherMenuLoop(window);
        SendMessageA(window, WM_NULL, 0, 0);
    }
    later.Remove();
    DestroyMenu(menu);
    DestroyWindow(window);
    RemoveTree(root);
}

void RunInFreshCopy(MenuCase menuCase)
{
    if (!std::getenv(ChildVariable)) {
        EXPECT_EQ(RunCurrentTestInFreshCopy(ChildVariable, ChildTimeoutMs), ChildPassed)
            << "the child's checks failed, it hung or it faulted (see its output above)";
        return;
    }
    FreeLibraryAfterMenu(menuCase);
    std::fflush(stdout);
    ExitProcess(::testing::Test::HasFailure() ? 1 : ChildPassed);
}

TEST(LibraryKept, ByTheHooksOfAMenuNeverShown)
{
    RunInFreshCopy(MenuCase::NeverShown);
}

TEST(LibraryKept, ByAnOwnerProcedureBelowALaterSubclass)
{
    RunInFreshCopy(MenuCase::OwnerSubclassedLater);
}

TEST(LibraryKept, NotWhenNothingOfTheMenuIsLeft)
{
    RunInFreshCopy(MenuCase::LoopEnded);
}

} // namespace
