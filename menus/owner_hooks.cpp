#include "owner_hooks.h"
#include "menu_session.h"
#include "typed_entry.h"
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
            SubclassOwner(sent->hwnd);
            // this selection may already be on its way to the old procedure
            TrackMenuSelection(sent->wParam, sent->lParam);
        } else if (!OwnerSubclassed && IsMenuEnd(sent->message, sent->wParam)) {
            // the menu ended before anything of it was highlighted, or another
            // menu loop of the thread ended while this one was never shown:
            // nothing else would ever remove the hooks
            EndMenuSession();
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

namespace {

constexpr LPARAM KeyReleased = LPARAM(1) << 31;
constexpr LPARAM KeyRepeated = LPARAM(1) << 30;

bool Held(int virtualKey)
{
    return GetKeyState(virtualKey) < 0;
}

// The Apps key, or Shift+F10 (which the menu would take as F10 and close).
bool IsEntryMenuKey(WPARAM key)
{
    return key == VK_APPS || (key == VK_F10 && Held(VK_SHIFT) && !Held(VK_CONTROL) && !Held(VK_MENU));
}

} // namespace

LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && OwnMenuActive) {
        if (wParam == VK_RETURN) {
            SendMessageA(MenuOwnerWindow, OpenItemMessage, 0, 0);
            return 1;
        }
        // every event of these keys is kept from the menu, so the hook sees
        // each once, whether the menu only peeks at it or takes it
        bool pressed = !(lParam & KeyReleased);
        if (IsEntryMenuKey(wParam)) {
            if (pressed && !(lParam & KeyRepeated))
                SendMessageA(MenuOwnerWindow, ItemMenuMessage, ItemMenuAtEntry, 0);
            return 1;
        }
        if (wParam == VK_SPACE && CurrentItemId != 0 && !Held(VK_MENU) && !Held(VK_CONTROL)) {
            if (pressed)
                TypeSpaceInCurrentPopup();
            return 1;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
