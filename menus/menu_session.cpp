#include "menu_session.h"
#include "icon_cells.h"
#include "owner_hooks.h"
#include "ready_worker.h"
#include "worker_requests.h"
#include "../base/module_state.h"
#include "../base/menu_item_info.h"
#include "../base/pin_module.h"

HMENU TreelacePopup;
std::atomic<UINT32> MenuSession;

namespace {

HGDIOBJ MenuDCFont;
// Set on a window whose procedure OwnerWindowProc replaced, holding that
// procedure, for as long as OwnerWindowProc is in the window's chain.
constexpr char OwnerProcProperty[] = "Treelace_OwnerProc";

std::atomic<bool> ModulePinned;

// Hooks and window procedures of the library that outlive what the host
// holds of it: nothing would stop the host's last release of COM from
// unmapping the library under them, so it stays for the process's life.
void KeepModuleLoaded()
{
    if (!ModulePinned.exchange(true))
        PinModuleContaining(reinterpret_cast<const void*>(&OwnerWindowProc));
}

void Unhook(HHOOK& hook)
{
    if (hook)
        UnhookWindowsHookEx(hook);
    hook = nullptr;
}

void RestoreOwner()
{
    if (!OwnerSubclassed)
        return;
    OwnerSubclassed = false;
    ReleaseOwnerWindow(MenuOwnerWindow);
}

void ReleaseMenuDC()
{
    if (!MenuDC)
        return;
    SelectObject(MenuDC, MenuDCFont);
    ReleaseDC(MenuOwnerWindow, MenuDC);
    MenuDC = nullptr;
}

// Position of the host's entry that holds `popup`, or -1.
int HoldingPosition(HMENU menu, HMENU popup)
{
    for (int position = 0, count = GetMenuItemCount(menu); position < count; ++position)
        if (GetSubMenu(menu, position) == popup)
            return position;
    return -1;
}

// The host destroys its menu after tracking; the Treelace popup leaves it
// first so that the cascade's popups are destroyed by their owners only.
void DetachTreelacePopup()
{
    HMENU popup = TreelacePopup;
    TreelacePopup = nullptr;
    if (!popup)
        return;
    int position = RootLevel.menu ? HoldingPosition(RootLevel.menu, popup) : -1;
    if (position < 0) {
        // no longer ours to take: it went with the host's menu
        if (!IsMenu(popup))
            --LivePopups;
        return;
    }
    MENUITEMINFOA info = ClassicMenuItemInfo(MIIM_SUBMENU);
    SetMenuItemInfoA(RootLevel.menu, UINT(position), TRUE, &info);
    DestroyPopupAlone(popup);
}

void InstallHooks()
{
    DWORD thread = GetCurrentThreadId();
    WndProcHook = SetWindowsHookExA(WH_CALLWNDPROC, OwnerHookProc, ModuleInstance, thread);
    MouseHook = SetWindowsHookExA(WH_MOUSE, MouseHookProc, ModuleInstance, thread);
    KeyboardHook = SetWindowsHookExA(WH_KEYBOARD, KeyboardHookProc, ModuleInstance, thread);
}

} // namespace

void AcquireMenuDC(HWND owner)
{
    ReleaseMenuDC();
    MenuDC = GetDC(owner);
    MenuDCFont = SelectObject(MenuDC, MenuFont);
}

WNDPROC OriginalOwnerProc(HWND window)
{
    return reinterpret_cast<WNDPROC>(GetPropA(window, OwnerProcProperty));
}

bool SubclassOwner(HWND owner)
{
    if (OwnerSubclassed)
        return true;
    WNDPROC original = OriginalOwnerProc(owner);
    // still in the chain below a later subclass since an earlier menu: it serves again
    if (!original) {
        // the property first: OwnerWindowProc passes every message to what it names
        original = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(owner, GWLP_WNDPROC));
        if (!original || !SetPropA(owner, OwnerProcProperty, reinterpret_cast<HANDLE>(original)))
            return false;
        SetWindowLongPtrA(owner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerWindowProc));
    }
    OwnerOriginalProc = original;
    OwnerSubclassed = true;
    return true;
}

void ReleaseOwnerWindow(HWND window)
{
    // a procedure set after ours calls ours in turn: cutting ours out of the
    // chain would cut that one out too, so ours stays and passes everything on
    WNDPROC original = OriginalOwnerProc(window);
    if (!original)
        return;
    if (GetWindowLongPtrA(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(OwnerWindowProc)) {
        KeepModuleLoaded();
        return;
    }
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
    RemovePropA(window, OwnerProcProperty);
}

void ForgetOwnerWindow(HWND window)
{
    RemovePropA(window, OwnerProcProperty);
}

bool IsMenuEnd(UINT message, WPARAM wParam)
{
    return message == WM_EXITMENULOOP ||
           (message == WM_UNINITMENUPOPUP && RootLevel.menu && reinterpret_cast<HMENU>(wParam) == RootLevel.menu);
}

void HandlerReleased()
{
    if (WndProcHook || MouseHook || KeyboardHook || OwnerSubclassed)
        KeepModuleLoaded();
}

void RemoveMenuHooks()
{
    Unhook(WndProcHook);
    Unhook(MouseHook);
    Unhook(KeyboardHook);
}

void AbortLevelsFrom(UINT32 first)
{
    for (UINT32 k = first < 1 ? 1 : first; k < UINT32(LevelCount); ++k) {
        if (MenuLevel* level = LevelTable[k]) {
            level->abort = 1;
            LevelTable[k] = nullptr;
        }
    }
}

void BeginMenuSession(HMENU hostMenu, HMENU treelacePopup)
{
    // a menu that closed unseen leaves its hooks, maybe its subclass, its
    // levels and its popup, which may have gone with the host's menu
    EndMenuSession();

    ++MenuSession;
    RootLevel.menu = hostMenu;
    TreelacePopup = treelacePopup;
    InstallHooks();
}

void EndMenuSession()
{
    OwnMenuActive = false;
    CurrentItemId = 0;
    RemoveMenuHooks();
    StopTakingOver();
    DismissReadyWorker();
    RestoreOwner();
    AbortLevelsFrom(1);
    DetachTreelacePopup();
    ReleaseMenuDC();
    ReleaseIconCells();
}
