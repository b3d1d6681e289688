#include "cascade_driver.h"
#include "wine_support.h"
#include "server/class_ids.h"
#include "server/handler_object.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"

#include <atomic>

namespace {

constexpr int KeySteps = 600;
constexpr DWORD ServiceTimeoutMs = 5000;
using RegisterFn = HRESULT(STDAPICALLTYPE*)();

// The service runs on the target thread from a message hook.
std::atomic<bool> ServiceWanted;
std::atomic<bool> ServiceDone;
DWORD ServiceCookie;

LRESULT CALLBACK ServiceHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && !ServiceDone) {
        if (ServiceWanted) {
            HandlerClassFactory* factory = new HandlerClassFactory;
            factory->AddRef();
            CoRegisterClassObject(CLSID_TreelaceHandler, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                  &ServiceCookie);
            factory->Release();
        } else {
            CoRevokeClassObject(ServiceCookie);
            ServiceCookie = 0;
        }
        ServiceDone = true;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool RunOnThread(DWORD threadId, bool wanted)
{
    ServiceWanted = wanted;
    ServiceDone = false;
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, ServiceHook, GetModuleHandleA(nullptr), threadId);
    if (!hook)
        return false;
    PostThreadMessageA(threadId, WM_NULL, 0, 0);
    bool done = WaitFor([] { return ServiceDone.load(); }, ServiceTimeoutMs);
    UnhookWindowsHookEx(hook);
    return done;
}

bool LibraryRegistration(const char* entry)
{
    HMODULE library = LoadTreelace();
    if (!library)
        return false;
    auto call = ExportOf<RegisterFn>(library, entry);
    bool done = call && call() == S_OK;
    FreeLibrary(library);
    return done;
}

} // namespace

bool LinkedHandlerService::Start(DWORD threadId)
{
    Stop();
    if (!RunOnThread(threadId, true) || !ServiceCookie)
        return false;
    thread = threadId;
    return true;
}

void LinkedHandlerService::Stop()
{
    if (thread)
        RunOnThread(thread, false);
    thread = 0;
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
    ParkPointer();
    return host.Start() && service.Start(host.ThreadId());
}

void CascadeDriver::Stop()
{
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
    if (!host.OpenMenu(request))
        return ::testing::AssertionFailure() << "the host refused to open a menu";
    if (!host.WaitForMenuIdle(StepTimeoutMs)) {
        host.WaitForMenuEnd(StepTimeoutMs);
        return ::testing::AssertionFailure() << "no idle menu for " << path << "; build result 0x" << std::hex
                                             << host.Result().buildResult;
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CascadeDriver::OpenTreelace()
{
    if (!host.HighlightEntry("Treelace"))
        return ::testing::AssertionFailure() << "no Treelace entry could be highlighted";
    if (!host.PressKey(VK_RIGHT))
        return ::testing::AssertionFailure() << "the menu did not take the Right key";
    if (!WaitForLevel(1))
        return ::testing::AssertionFailure() << "level 1 was not published";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CascadeDriver::Highlight(UINT32 k, int position)
{
    MenuLevel* level = Level(k);
    if (!level)
        return ::testing::AssertionFailure() << "no level " << k;
    HMENU menu = level->menu;
    for (int step = 0; step < KeySteps; ++step) {
        int current = HighlightedMenuItem(menu);
        if (current == position)
            return ::testing::AssertionSuccess();
        if (!host.PressKey(current < position ? VK_DOWN : VK_UP))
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
    MenuLevel* before = Level(k + 1);
    if (!host.PressKey(VK_RIGHT))
        return ::testing::AssertionFailure() << "the menu did not take the Right key";
    bool opened = WaitFor([&] {
        MenuLevel* next = Level(k + 1);
        return next && next != before && next->done && GetSubMenu(level->menu, position) == next->menu;
    }, StepTimeoutMs);
    if (!opened)
        return ::testing::AssertionFailure() << "entry " << position << " of level " << k << " opened no level";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult CascadeDriver::CloseMenu()
{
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
        return level && level->done && GetMenuItemCount(level->menu) == level->entryCount;
    }, timeoutMs);
}

bool CascadeDriver::WaitForExamined(UINT32 k, DWORD timeoutMs)
{
    return WaitFor([k] {
        MenuLevel* level = Level(k);
        if (!level || !level->done)
            return false;
        for (int p = 0; p < level->entryCount; ++p)
            if (!level->items[level->entries[p]].examined)
                return false;
        return true;
    }, timeoutMs);
}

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
        return now.threads <= baseline.threads && now.levels == baseline.levels && now.popups == baseline.popups;
    }, timeoutMs);
}
