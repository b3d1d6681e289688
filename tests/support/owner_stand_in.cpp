/*
 * Creates an empty popup window, not shown, whose procedure counts WM_CANCELMODE and, while
 * OwnerEndsMenu holds, clears the library's OwnMenuActive.
 */
#include "owner_stand_in.h"
#include "base/module_state.h"

std::atomic<int> CancelRequests;
std::atomic<bool> OwnerEndsMenu{ true };

namespace {

constexpr char OwnerClass[] = "TreelaceTestMenuOwner";

LRESULT CALLBACK OwnerStandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CANCELMODE) {
        ++CancelRequests;
        if (OwnerEndsMenu)
            OwnMenuActive = false;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

HWND CreateOwnerStandIn()
{
    WNDCLASSA ownerClass = {};
    ownerClass.lpfnWndProc = OwnerStandInProc;
    ownerClass.hInstance = GetModuleHandleA(nullptr);
    ownerClass.lpszClassName = OwnerClass;
    // On a second call this fails because the class exists, and the window is made from the
    // earlier registration.
    RegisterClassA(&ownerClass);
    return CreateWindowExA(0, OwnerClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}
