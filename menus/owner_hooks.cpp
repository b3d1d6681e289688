#include "owner_hooks.h"
#include "menu_session.h"
#include "../base/module_state.h"

LRESULT CALLBACK OwnerHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code >= 0 && sent) {
        if (sent->message == WM_MENUSELECT && RootLevel.menu &&
            reinterpret_cast<HMENU>(sent->lParam) == RootLevel.menu) {
            UnhookWindowsHookEx(WndProcHook);
            WndProcHook = nullptr;
            MenuOwnerWindow = sent->hwnd;
            AcquireMenuDC(sent->hwnd);
            if (!OwnerSubclassed) {
                OwnerOriginalProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
                    sent->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(OwnerWindowProc)));
                OwnerSubclassed = true;
            }
            // this selection may already be on its way to the old procedure
            TrackMenuSelection(sent->wParam, sent->lParam);
        } else if (sent->message == WM_EXITMENULOOP && !OwnerSubclassed) {
            // the menu ended before anything of it was highlighted: nothing
            // will ever remove the hooks otherwise
            RemoveMenuHooks();
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && OwnMenuActive) {
        if (wParam == WM_LBUTTONUP) {
            SendMessageA(MenuOwnerWindow, OpenItemMessage, 0, 0);
            return 1;
        }
        if (wParam == WM_RBUTTONUP) {
            SendMessageA(MenuOwnerWindow, ItemMenuMessage, 0, 0);
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && OwnMenuActive && wParam == VK_RETURN) {
        SendMessageA(MenuOwnerWindow, OpenItemMessage, 0, 0);
        return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
