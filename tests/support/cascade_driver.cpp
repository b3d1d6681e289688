/*
 * Operates the menu of a host window through keys and pointer moves, and judges progress by the
 * state of the menu levels rather than by fixed delays. CascadeDriver::Start brings up the host
 * and then LinkedHandlerService, which registers the handler's class on the host's thread.
 * OpenCascadeDown chains the smaller steps: host menu, Treelace entry, then one OpenEntry per
 * folder. Most steps return an AssertionResult, so the message of the first failure reaches the
 * test. The tree and quiescence helpers at the end serve tests before and after a menu is used.
 */
#include "cascade_driver.h"
#include "grabbed_pointer.h"
#include "wine_support.h"
#include "base/class_ids.h"
#include "server/handler_object.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"

#include <atomic>
#include <cstdlib>

namespace {

// Bounds the key loops in Highlight, so a menu that never reaches the wanted state ends in a
// failure instead of a hang.
constexpr int KeySteps = 600;
constexpr DWORD PointerSettleMs = 500;
constexpr DWORD PointerHoldStepMs = 20;

// Zero means that no class is registered. There is one cookie for the program, so only one service
// can be registered at a time.
DWORD ServiceCookie;

// Runs on the host's thread through RunOnThreadOf. The local reference keeps the factory alive
// during the call; COM holds its own for as long as the registration lasts, so this one is
// released on success and failure alike.
void RegisterLinkedClass(void*)
{
    HandlerClassFactory* factory = new HandlerClassFactory;
    factory->AddRef();
    if (FAILED(CoRegisterClassObject(CLSID_TreelaceHandler, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                     &ServiceCookie)))
        ServiceCookie = 0;
    factory->Release();
}

// COM wants a class object revoked on the thread that registered it, so this too is run through
// RunOnThreadOf.
void RevokeLinkedClass(void*)
{
    if (ServiceCookie)
        CoRevokeClassObject(ServiceCookie);
    ServiceCookie = 0;
}

} // namespace

bool LinkedHandlerService::Start(HWND threadWindow)
{
    // A second Start first revokes the earlier registration, whose cookie would otherwise be
    // overwritten and lost.
    Stop();
    if (!RunOnThreadOf(threadWindow, RegisterLinkedClass, nullptr) || !ServiceCookie)
        return false;
    // Set only on success, so Stop after a failed Start has nothing to revoke.
    window = threadWindow;
    return true;
}

void LinkedHandlerService::Stop()
{
    if (window)
        RunOnThreadOf(window, RevokeLinkedClass, nullptr);
    window = nullptr;
}

void CascadeDriver::PrepareSuite()
{
    AttachLibraryCode();
    LibraryRegistration("DllRegisterServer");
}

void CascadeDriver::FinishSuite()
{
    LibraryRegistration("DllRegisterServer");
}

bool CascadeDriver::Start()
{
    // The bottom left pixel of the screen: the pointer is parked there so that it does not rest on
    // an entry and highlight it.
    POINT parked = { 0, GetSystemMetrics(SM_CYSCREEN) - 1 };
    MovePointerUntilSettled(parked, PointerSettleMs, [&] {
        SetCursorPos(parked.x, parked.y);
        ParkPointer();
    });
    // The service needs the host's window to reach its thread, so the host has to be running
    // first.
    return host.Start() && service.Start(host.Window());
}

::testing::AssertionResult CascadeDriver::MovePointer(POINT screen)
{
    bool settled = MovePointerUntilSettled(screen, PointerSettleMs, [&] {
        WarpPointerOnThreadOf(host.Window(), screen);
        host.MovePointer(screen);
    });
    if (settled)
        return ::testing::AssertionSuccess();
    POINT now = {};
    GetCursorPos(&now);
    return ::testing::AssertionFailure() << "the pointer would not stay at " << screen.x << "," << screen.y
                                         << "; it is at " << now.x << "," << now.y;
}

void CascadeDriver::Stop()
{
    // Order matters: the menu is closed while the handler is still registered, and the class is
    // revoked while the host's thread still exists to do it.
    if (host.MenuTracked())
        CloseMenu();
    service.Stop();
    host.Stop();
}

::testing::AssertionResult CascadeDriver::OpenHostMenu(const std::string& path, int csidl, UINT flags)
{
    HostMenuRequest request;
    request.target.path = path;
    request.target.csidl = csidl;
    request.screenPoint = MenuPoint;
    request.flags = flags;
    return Open(request);
}

::testing::AssertionResult CascadeDriver::OpenMenuBar(const std::string& path)
{
    HostMenuRequest request;
    request.target.path = path;
    request.menuBar = true;
    return Open(request);
}

::testing::AssertionResult CascadeDriver::Open(const HostMenuRequest& request)
{
    if (!host.OpenMenu(request))
        return ::testing::AssertionFailure() << "the host refused to open a menu";
    if (!host.WaitForMenuIdle(StepTimeoutMs)) {
        // The menu is given time to end before the build result is read for the message.
        host.WaitForMenuEnd(StepTimeoutMs);
        return ::testing::AssertionFailure() << "no idle menu for " << request.target.path << "; build result 0x"
                                             << std::hex << host.Result().buildResult;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CascadeDriver::OpenTreelace()
{
    if (!host.HighlightEntry("Treelace"))
        return ::testing::AssertionFailure() << "no Treelace entry could be highlighted";
    if (!host.PressKey(VK_RIGHT, StepTimeoutMs))
        return ::testing::AssertionFailure() << "the menu did not take the Right key";
    if (!WaitForLevel(1))
        return ::testing::AssertionFailure() << "level 1 was not published";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CascadeDriver::OpenCascade(const std::string& path)
{
    ::testing::AssertionResult opened = OpenHostMenu(path);
    return opened ? OpenTreelace() : opened;
}

::testing::AssertionResult CascadeDriver::OpenCascadeDown(const std::string& folder,
                                                          const std::vector<std::string>& folders, int csidl)
{
    ::testing::AssertionResult step = OpenHostMenu(folder, csidl);
    if (step)
        step = OpenTreelace();
    UINT32 level = 1;
    // For { "one", "two" } this opens "one" on level 1 and "two" on level 2, which leaves level 3
    // open. A failed step is returned at the top of the next round, or after the loop if it was
    // the last.
    for (const std::string& name : folders) {
        if (!step)
            return step;
        if (!WaitForExamined(level))
            return ::testing::AssertionFailure() << "level " << level << " was never examined";
        int position = PositionOf(Level(level)->menu, name);
        if (position < 0)
            return ::testing::AssertionFailure() << "level " << level << " has no " << name;
        step = OpenEntry(level++, position);
    }
    return step;
}

::testing::AssertionResult CascadeDriver::Highlight(UINT32 k, int position)
{
    MenuLevel* level = Level(k);
    if (!level)
        return ::testing::AssertionFailure() << "no level " << k;
    HMENU menu = level->menu;
    // the keys go to the deepest popup on screen: close those below this level
    for (int step = 0; step < KeySteps && host.CurrentPopup() != menu; ++step)
        if (!host.PressKey(VK_LEFT))
            return ::testing::AssertionFailure() << "the menu did not take a key";
    // the keys wrap around the popup: the shorter way round is taken
    int count = GetMenuItemCount(menu);
    for (int step = 0; step < KeySteps; ++step) {
        int current = HighlightedMenuItem(menu);
        if (current == position)
            return ::testing::AssertionSuccess();
        // Adding `count` keeps both remainders from going negative. With 10 entries, from 1 to 8
        // it is 7 steps down or 3 up, so Up is pressed; a tie, or no highlight yet, goes down.
        bool down = current < 0 || (position - current + count) % count <= (current - position + count) % count;
        if (!host.PressKey(down ? VK_DOWN : VK_UP))
            return ::testing::AssertionFailure() << "the menu did not take a key";
    }
    return ::testing::AssertionFailure() << "position " << position << " of level " << k << " never highlighted";
}

::testing::AssertionResult CascadeDriver::OpenEntry(UINT32 k, int position)
{
    ::testing::AssertionResult highlighted = Highlight(k, position);
    if (!highlighted)
        return highlighted;
    MenuLevel* level = Level(k);
    // A level k + 1 may be left from an entry opened earlier. It is remembered so that the wait
    // below does not take it for the new one.
    MenuLevel* before = Level(k + 1);
    // Right opens an entry only once it has a submenu, and that may be attached after the level is
    // shown.
    if (!WaitFor([&] { return GetSubMenu(level->menu, position) != nullptr; }, StepTimeoutMs))
        return ::testing::AssertionFailure() << "entry " << position << " of level " << k << " got no submenu";
    if (!host.PressKey(VK_RIGHT, StepTimeoutMs))
        return ::testing::AssertionFailure() << "the menu did not take the Right key";
    // The new level must be finished and its menu must be the submenu of this very entry;
    // otherwise another entry's level could pass.
    bool opened = WaitFor([&] {
        MenuLevel* next = Level(k + 1);
        return next && next != before && next->done && GetSubMenu(level->menu, position) == next->menu;
    }, StepTimeoutMs);
    if (!opened)
        return ::testing::AssertionFailure() << "entry " << position << " of level " << k << " opened no level";
    return ::testing::AssertionSuccess();
}

bool CascadeDriver::HoldPointerUntil(POINT screen, const std::function<bool()>& done, DWORD timeoutMs)
{
    // the position injected input gives holds only until the X pointer is
    // read again, some 100 ms later
    return WaitFor([&] {
        // Sent again at every poll, 20 ms apart, which is well within the 100 ms for which a
        // position holds.
        SendPointerMove(screen);
        return done();
    }, timeoutMs, PointerHoldStepMs);
}

::testing::AssertionResult CascadeDriver::CloseMenu()
{
    // Escape closes one popup at a time, so a cascade takes several. After eight the host is told
    // to cancel the menu outright.
    for (int i = 0; i < 8 && host.MenuTracked(); ++i)
        host.PressKey(VK_ESCAPE);
    if (host.MenuTracked())
        host.CancelMenu();
    if (!host.WaitForMenuEnd(StepTimeoutMs))
        return ::testing::AssertionFailure() << "the menu did not end";
    return ::testing::AssertionSuccess();
}

bool CascadeDriver::WaitForLevel(UINT32 k, DWORD timeoutMs)
{
    return WaitFor([k] {
        MenuLevel* level = Level(k);
        // The item count is compared too, because a finished level may not have all its entries in
        // the menu yet.
        return level && level->done && GetMenuItemCount(level->menu) == level->entryCount;
    }, timeoutMs);
}

bool CascadeDriver::WaitForExamined(UINT32 k, DWORD timeoutMs)
{
    // entries of the finished level k examined so far, -1 before it is finished
    auto examined = [k] {
        MenuLevel* level = Level(k);
        if (!level || !level->done)
            return -1;
        int count = 0;
        // Goes through the entries in the menu, not all records of the level; `entries` maps a
        // position to its record.
        for (int p = 0; p < level->entryCount; ++p)
            count += level->items[level->entries[p]].examined ? 1 : 0;
        return count;
    };
    auto all = [k, &examined] {
        MenuLevel* level = Level(k);
        return level && level->done && examined() == level->entryCount;
    };
    // The timeout starts afresh whenever another entry has been examined, so it limits a
    // standstill and not the whole wait. Going from -1 to 0, when the level is finished, counts as
    // progress as well.
    for (int seen = examined();;) {
        if (!WaitFor([&] { return all() || examined() > seen; }, timeoutMs))
            return false;
        if (all())
            return true;
        seen = examined();
    }
}

// The item data of an entry holds an id, not a pointer; ItemRecord turns it into the record.
// Returns null when the position cannot be read.
MenuItem* CascadeDriver::RecordAt(HMENU menu, int position)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA;
    if (!GetMenuItemInfoA(menu, position, TRUE, &info))
        return nullptr;
    return ItemRecord(UINT32(info.dwItemData));
}

std::vector<std::string> CascadeDriver::EntryNames(HMENU menu)
{
    std::vector<std::string> names;
    for (int p = 0, count = GetMenuItemCount(menu); p < count; ++p) {
        MenuItem* record = RecordAt(menu, p);
        // An entry without a record still gets a name, so that indexes in the list stay equal to
        // menu positions, as PositionOf needs.
        names.push_back(record ? record->name : "<no record>");
    }
    return names;
}

int CascadeDriver::PositionOf(HMENU menu, const std::string& name)
{
    std::vector<std::string> names = EntryNames(menu);
    for (size_t p = 0; p < names.size(); ++p)
        if (names[p] == name)
            return int(p);
    return -1;
}

// A trailing backslash marks a folder: "one\two\" creates root\one\two. CreateDirectoryA makes
// only the last component, so parents have to be listed before their contents.
void BuildTree(const std::string& root, const std::vector<std::string>& entries)
{
    for (const std::string& entry : entries) {
        std::string path = root + "\\" + entry;
        if (!entry.empty() && entry.back() == '\\')
            CreateDirectoryA(path.substr(0, path.size() - 1).c_str(), nullptr);
        else
            WriteFile(path);
    }
}

Quiescence Measure()
{
    return { ThreadCountOfProcess(), LiveLevels.load(), LivePopups.load() };
}

bool WaitForQuiescence(const Quiescence& baseline, DWORD timeoutMs)
{
    return WaitFor([&] {
        Quiescence now = Measure();
        // Fewer threads than at the baseline are accepted, since one counted then may have ended
        // by itself; levels and popups must match exactly.
        return now.threads <= baseline.threads && now.levels == baseline.levels && now.popups == baseline.popups;
    }, timeoutMs);
}
