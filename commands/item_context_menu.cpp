#include "item_context_menu.h"
#include "command_thread.h"
#include "end_cascade.h"
#include "idle_worker.h"
#include "split_list.h"
#include "worker_apartment.h"
#include "../base/module_state.h"
#include "../base/pump_messages.h"
#include "../shell/item_description.h"
#include "../shell/shell_idlist.h"

#include <new>

std::atomic<bool> ItemMenuStarting;

namespace {

void Beep() { MessageBeep(MB_OK); }

} // namespace

std::atomic<NoMenuSignal> SignalNoItemMenu{ Beep };

namespace {

constexpr DWORD PollMs = 50;
constexpr UINT FirstItemCommand = 1;
constexpr UINT LastItemCommand = 0x7FFF;
constexpr UINT ItemMenuTrackFlags = TPM_RETURNCMD | TPM_RIGHTBUTTON;
// CMIC_MASK_NOASYNC (the bit of SEE_MASK_FLAG_DDEWAIT; the headers name it for
// Vista only): the worker ends a while after the command, so the handler must
// carry it out within the call, or a DDE verb finished later on this thread is
// lost with it.
constexpr DWORD ItemInvokeMask = 0x00000100;

// The worker whose menu and command are over, waiting for the next entry's menu.
IdleWorkerSlot IdleItemMenuWorker;

// What the worker acquires, released on every path on the worker's thread.
// The placeholders, ItemMenuPending and ItemContextMenu2 are given up once the
// menu has been tracked: the next entry's worker may have them while this
// one still runs the chosen command.
struct HeldItemMenu {
    ItemMenuRequest* request;
    SplitList lists;
    IShellFolder* parent = nullptr;
    IContextMenu* menu = nullptr;
    IContextMenu2* menu2 = nullptr;
    HMENU popup = nullptr;
    bool holdsScreen = true;

    explicit HeldItemMenu(ItemMenuRequest* request) : request(request) {}
    HeldItemMenu(const HeldItemMenu&) = delete;
    HeldItemMenu& operator=(const HeldItemMenu&) = delete;
    ~HeldItemMenu()
    {
        LeaveScreen();
        FreeShellBlock(request->list);
        delete request;
        if (popup)
            DestroyMenu(popup);
        lists.Free();
        if (menu)
            menu->Release();
        if (menu2)
            menu2->Release();
        if (parent)
            parent->Release();
    }

    void LeaveScreen()
    {
        if (!holdsScreen)
            return;
        holdsScreen = false;
        IContextMenu2* published = menu2;
        ItemContextMenu2.compare_exchange_strong(published, nullptr);
        DestroyPlaceholderWindows();
        ItemMenuPending = false;
    }
};

// Part of the menu loop of the owner still runs when the foreground change
// and the cancel request were not enough; after the bound the worker gives up.
// The placeholders are top-level windows: they answer meanwhile.
bool WaitForCascadeEnd()
{
    DWORD start = GetTickCount();
    while (OwnMenuActive) {
        if (GetTickCount() - start >= CascadeEndTimeoutMs)
            return false;
        WaitPumping(nullptr, PollMs);
    }
    return true;
}

// The entry's context menu, filled; the interface that fills and invokes it.
IContextMenu* FillItemMenu(HeldItemMenu& held)
{
    ItemContextMenu2 = nullptr;
    held.popup = CreatePopupMenu();
    if (!held.popup)
        return nullptr;
    LPCITEMIDLIST child = held.lists.child;
    void* object = nullptr;
    if (FAILED(held.parent->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr, &object)) || !object)
        return nullptr;
    held.menu = static_cast<IContextMenu*>(object);
    object = nullptr;
    if (SUCCEEDED(held.menu->QueryInterface(IID_IContextMenu2, &object)) && object) {
        held.menu2 = static_cast<IContextMenu2*>(object);
        ItemContextMenu2 = held.menu2;
    }
    IContextMenu* filler = held.menu2 ? held.menu2 : held.menu;
    if (FAILED(filler->QueryContextMenu(held.popup, 0, FirstItemCommand, LastItemCommand, CMF_NORMAL)))
        return nullptr;
    return filler;
}

void InvokeItemCommand(IContextMenu* menu, UINT command)
{
    CMINVOKECOMMANDINFO invoke = {};
    invoke.cbSize = sizeof invoke;
    invoke.fMask = ItemInvokeMask;
    invoke.lpVerb = MAKEINTRESOURCEA((command - FirstItemCommand) & 0xFFFF);
    invoke.nShow = SW_SHOWNORMAL;
    // the handler reports its own failures
    menu->InvokeCommand(&invoke);
}

void ShowHeldMenu(HeldItemMenu& held, POINT point, WorkerApartment& apartment)
{
    IContextMenu* menu = FillItemMenu(held);
    if (!menu)
        return;
    UINT command = UINT(TrackPopupMenuEx(held.popup, ItemMenuTrackFlags, point.x, point.y, PlaceholderWindows[0],
                                         nullptr));
    held.LeaveScreen();
    if (!command)
        return;
    InvokeItemCommand(menu, command);
    // what a Copy put there no longer needs this thread, however long it waits
    apartment.RenderOwnClipboard();
}

void ServeItemMenu(ItemMenuRequest* request, WorkerApartment& apartment)
{
    HeldItemMenu held(request);
    RegisterPlaceholderClass();
    CreatePlaceholderWindows(held.request->menus);
    EndCascade(held.request->cascade);
    ItemMenuStarting = false;
    // binding may take long (a network folder): the menu loop no longer waits
    if (held.lists.Split(held.request->list))
        held.parent = BindToFolder(DesktopFolder, held.lists.parent);
    if (!held.parent) {
        // no folder may stand in for the entry's own: another one's item of
        // the same name would get the menu
        SignalNoItemMenu.load()();
        return;
    }
    if (WaitForCascadeEnd())
        ShowHeldMenu(held, held.request->point, apartment);
}

} // namespace

DWORD WaitingItemMenuWorker()
{
    return IdleItemMenuWorker.Waiting();
}

bool ShowItemContextMenu(LPCITEMIDLIST list, const POINT* at)
{
    // one entry's menu at a time: the placeholders and the flags are the worker's
    if (ItemMenuPending.exchange(true))
        return false;
    ItemMenuRequest* request = new (std::nothrow) ItemMenuRequest{};
    if (request) {
        request->list = IdListCopy(list);
        if (at)
            request->point = *at;
        else
            GetCursorPos(&request->point);
        request->cascade = CurrentCascade();
        CollectMenuRects(request->menus);
    }
    ItemMenuStarting = true;
    // a worker still running an earlier entry's command is not waiting: another one starts
    if (!request || !request->list ||
        !(IdleItemMenuWorker.Hand(request) || RunDetachedThread(ItemMenuWorker, request))) {
        if (request)
            FreeShellBlock(request->list);
        delete request;
        ItemMenuStarting = false;
        ItemMenuPending = false;
        return false;
    }
    // the menu loop stands still while the worker freezes the cascade's image,
    // so that the image is the one the user right-clicked
    DWORD start = GetTickCount();
    while (ItemMenuStarting && GetTickCount() - start < ItemMenuStartTimeoutMs)
        Sleep(PollMs);
    return true;
}

DWORD WINAPI ItemMenuWorker(void* parameter)
{
    WorkerApartment apartment(WorkerApartment::Ole);
    for (void* request = parameter; request; request = IdleItemMenuWorker.WaitForNext(ItemMenuIdleMs))
        ServeItemMenu(static_cast<ItemMenuRequest*>(request), apartment);
    return 0;
}
