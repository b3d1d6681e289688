/*
 * Places a window procedure in front of a window's current one, drops chosen menu messages and
 * passes the rest down. The procedure below, the kinds to drop and the count are shared by the
 * whole process, because Proc has no object to ask; hence one subclass at a time. The count is not
 * reset by Install, so tests should compare it before and after.
 */
#include "later_subclass.h"

#include <atomic>

namespace {

constexpr WORD ClosedMenuFlags = 0xFFFF;

WNDPROC Below;
std::atomic<unsigned> SwallowedKinds;
std::atomic<int> SeenCount;

bool Swallows(UINT message, WPARAM wParam, LPARAM lParam)
{
    unsigned kinds = SwallowedKinds;
    // Windows announces a closed menu with a null menu handle and all flag bits set; other
    // selections pass.
    if (message == WM_MENUSELECT && !lParam && HIWORD(wParam) == ClosedMenuFlags)
        return kinds & LaterSubclass::ClosingSelection;
    if (message == WM_UNINITMENUPOPUP)
        return kinds & LaterSubclass::UninitPopup;
    if (message == WM_EXITMENULOOP)
        return kinds & LaterSubclass::ExitMenuLoop;
    return false;
}

} // namespace

bool LaterSubclass::Install(HWND target, unsigned swallowed)
{
    // Without this, a second Install on the same window would take Proc for the procedure below,
    // and Proc would call itself without end.
    Remove();
    // This and Below are set before Proc goes in, since the window's thread may call Proc at once.
    SwallowedKinds = swallowed;
    Below = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(target, GWLP_WNDPROC));
    if (!Below || !SetWindowLongPtrA(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc)))
        return false;
    window = target;
    return true;
}

void LaterSubclass::Remove()
{
    // If another subclass has since been put on top, writing Below back would cut that one out, so
    // the window is left as it is.
    if (window && GetWindowLongPtrA(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(Proc))
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Below));
    window = nullptr;
}

LRESULT CALLBACK LaterSubclass::Proc(HWND target, UINT message, WPARAM wParam, LPARAM lParam)
{
    ++SeenCount;
    if (Swallows(message, wParam, lParam))
        return 0;
    // The value GetWindowLongPtrA gave may be a handle rather than an address, which
    // CallWindowProcA can deal with.
    return CallWindowProcA(Below, target, message, wParam, lParam);
}

int LaterSubclass::Seen()
{
    return SeenCount;
}
