#include "menu_session.h"
#include "owner_hooks.h"
#include "../base/module_state.h"
#include "../base/menu_item_info.h"

HMENU TreelacePopup;
std::atomic<UINT32> MenuSession;

namespace {

HGDIOBJ MenuDCFont;

void Unhook(HHOOK& hook)
{
    if (hook)
        UnhookWindowsHookEx(hook);
    hook = nullptr;
}

void RestoreOwner()
{
    if (OwnerSubclassed)
        SetWindowLongPtrA(MenuOwnerWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerOriginalProc));
    OwnerSubclassed = false;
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
    int position = popup && RootLevel.menu ? HoldingPosition(RootLevel.menu, popup) : -1;
    if (position < 0)
        return;   // no longer ours to take: it went with the host's menu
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
    // a menu that closed unseen leaves its hooks, maybe its subclass and its
    // levels; its popup went with the host's menu
    RemoveMenuHooks();
    RestoreOwner();
    ReleaseMenuDC();
    AbortLevelsFrom(1);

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
    RestoreOwner();
    AbortLevelsFrom(1);
    DetachTreelacePopup();
    ReleaseMenuDC();
}
