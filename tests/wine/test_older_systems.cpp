// What stands in for the functions of later Windows versions: the run-time
// lookup, pinning a module by its address or by its file name, the work area
// without monitors, listing another process's modules, the menu item record
// of the classic size, and waits for messages that the oldest systems accept.
#include "base/menu_item_info.h"
#include "base/pin_module.h"
#include "base/pump_messages.h"
#include "base/system_function.h"
#include "commands/idle_worker.h"
#include "settings/work_area.h"
#include "statusbar/process_modules.h"
#include "tests/support/import_patch.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <atomic>

namespace {

using GetTickCountFunction = DWORD(WINAPI*)();

TEST(SystemFunction, FindsWhatTheSystemHasAndNothingElse)
{
    auto tickCount = SystemFunction<GetTickCountFunction>("kernel32.dll", "GetTickCount");
    ASSERT_NE(tickCount, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(tickCount),
              reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount")));
    EXPECT_EQ(SystemFunction<GetTickCountFunction>("kernel32.dll", "TreelaceNoSuchFunction"), nullptr);
    EXPECT_EQ(SystemFunction<GetTickCountFunction>("treelace-no-such-module.dll", "GetTickCount"), nullptr);
}

// A copy of the library of its own for each case, so that one case's pin
// cannot keep another's module mapped.
std::string LibraryCopy(const std::string& folder, const char* name)
{
    std::string copy = folder + "\\" + name;
    EXPECT_TRUE(CopyFileA(BuildPath("TREELACE_DLL").c_str(), copy.c_str(), FALSE)) << copy;
    return copy;
}

struct PinCase {
    const char* file;
    bool (*pin)(HMODULE module);   // null: not pinned at all
    bool staysMapped;
};

bool PinByAddress(HMODULE module)
{
    return PinModuleContaining(reinterpret_cast<const void*>(GetProcAddress(module, "DllCanUnloadNow")));
}

TEST(PinModule, KeepsTheModuleMappedAfterItsLastFree)
{
    std::string folder = FreshFixtureFolder("pin-module");
    const PinCase cases[] = {
        { "unpinned.dll", nullptr, false },
        { "by-address.dll", PinByAddress, true },
        { "by-file-name.dll", PinModuleByFileName, true },
    };
    for (const PinCase& pinCase : cases) {
        std::string path = LibraryCopy(folder, pinCase.file);
        HMODULE module = LoadLibraryA(path.c_str());
        ASSERT_NE(module, nullptr) << path;
        if (pinCase.pin) {
            EXPECT_TRUE(pinCase.pin(module)) << pinCase.file;
        }
        FreeLibrary(module);
        EXPECT_EQ(GetModuleHandleA(path.c_str()) != nullptr, pinCase.staysMapped) << pinCase.file;
    }
}

TEST(PinModule, RefusesAnAddressOutsideEveryModule)
{
    int onTheStack = 0;
    EXPECT_FALSE(PinModuleContaining(&onTheStack));
}

TEST(WorkArea, IsTheMonitorsAndOnOneMonitorTheDesktops)
{
    POINT points[] = { { 0, 0 }, { 100, 200 }, { -5000, 5000 } };
    for (POINT point : points) {
        MONITORINFO monitor = {};
        monitor.cbSize = sizeof monitor;
        ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &monitor));
        RECT nearest = WorkAreaNear(point);
        EXPECT_TRUE(EqualRect(&nearest, &monitor.rcWork)) << point.x << "," << point.y;
    }
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 1) << "the fallback is compared on a single monitor";
    RECT primary = PrimaryWorkArea();
    RECT nearest = WorkAreaNear(POINT{ 10, 10 });
    EXPECT_TRUE(EqualRect(&primary, &nearest));
    EXPECT_GT(primary.right - primary.left, 0);
    EXPECT_GT(primary.bottom - primary.top, 0);
}

TEST(ProcessModules, TellsLoadedFromNotLoadedAndUnknown)
{
    char kernel[MAX_PATH] = {};
    GetModuleFileNameA(GetModuleHandleA("kernel32.dll"), kernel, sizeof kernel);
    EXPECT_EQ(ModuleLoadedIn(GetCurrentProcessId(), kernel), ModulePresence::Loaded) << kernel;
    CharUpperA(kernel);
    EXPECT_EQ(ModuleLoadedIn(GetCurrentProcessId(), kernel), ModulePresence::Loaded) << "case matters: " << kernel;
    std::string absent = FreshFixtureFolder("process-modules") + "\\kernel32.dll";
    EXPECT_EQ(ModuleLoadedIn(GetCurrentProcessId(), absent.c_str()), ModulePresence::NotLoaded);
    // process ids are multiples of four: this one names no process
    EXPECT_EQ(ModuleLoadedIn(0xFFFFFFF1, kernel), ModulePresence::Unknown);
}

// Every member up to cch travels in the record of 44 bytes (on 32 bits).
TEST(ClassicMenuItemInfo, CarriesTheMembersUpToTheText)
{
    HMENU menu = CreatePopupMenu();
    HMENU submenu = CreatePopupMenu();
    char text[] = "Entry";
    MENUITEMINFOA written = ClassicMenuItemInfo(MIIM_ID | MIIM_TYPE | MIIM_DATA | MIIM_SUBMENU | MIIM_STATE);
    EXPECT_EQ(written.cbSize, ClassicMenuItemInfoSize);
    written.fType = MFT_STRING;
    written.fState = MFS_CHECKED;
    written.wID = 42;
    written.hSubMenu = submenu;
    written.dwItemData = 0x00030007;
    written.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemA(menu, 0, TRUE, &written));

    char read[16] = {};
    MENUITEMINFOA back = ClassicMenuItemInfo(MIIM_ID | MIIM_TYPE | MIIM_DATA | MIIM_SUBMENU | MIIM_STATE);
    back.dwTypeData = read;
    back.cch = sizeof read;
    ASSERT_TRUE(GetMenuItemInfoA(menu, 0, TRUE, &back));
    EXPECT_EQ(back.wID, 42u);
    EXPECT_EQ(back.hSubMenu, submenu);
    EXPECT_EQ(back.dwItemData, ULONG_PTR(0x00030007));
    EXPECT_TRUE(back.fState & MFS_CHECKED);
    EXPECT_STREQ(read, "Entry");
    DestroyMenu(menu);
}

// QS_ALLINPUT as it was before Windows XP added raw input: the stand-in
// refuses any other bit at once, as those systems do.
constexpr DWORD OldestWakeBits = 0x00FF;
constexpr DWORD SlotIdleMs = 20;

using MsgWaitFunction = DWORD(WINAPI*)(DWORD, const HANDLE*, BOOL, DWORD, DWORD);
MsgWaitFunction RealMsgWait;
std::atomic<int> RefusedWaits;

DWORD WINAPI OldestMsgWait(DWORD count, const HANDLE* handles, BOOL all, DWORD timeoutMs, DWORD wake)
{
    if (wake & ~OldestWakeBits) {
        ++RefusedWaits;
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return RealMsgWait(count, handles, all, timeoutMs, wake);
}

TEST(MessageWaits, AskOnlyForWhatTheOldestSystemsKnow)
{
    ImportPatch patch("user32.dll", "MsgWaitForMultipleObjects", reinterpret_cast<void*>(OldestMsgWait));
    ASSERT_TRUE(patch.Installed());
    RealMsgWait = reinterpret_cast<MsgWaitFunction>(patch.Original());
    RefusedWaits = 0;
    HANDLE signalled = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_NE(signalled, nullptr);
    EXPECT_TRUE(WaitPumping(signalled, INFINITE)) << "the wait for a signalled event failed";
    EXPECT_EQ(PumpThenWait(signalled, 0), WAIT_OBJECT_0);
    CloseHandle(signalled);
    // an entry-menu worker waiting for the next entry's menu
    IdleWorkerSlot slot;
    EXPECT_EQ(slot.WaitForNext(SlotIdleMs), nullptr);
    EXPECT_EQ(RefusedWaits.load(), 0) << "waits asked for wake bits that the systems before XP refuse";
}

} // namespace
