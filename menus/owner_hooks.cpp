#include "owner_hooks.h"
#include "cascade_popups.h"
#include "menu_session.h"
#include "typed_entry.h"
#include "../base/module_state.h"

namespace {

constexpr char MenuWindowClass[] = "#32768";

// The menu a menu window under `point` shows, and the position of its entry
// there (-1 on a border or between columns); a null menu elsewhere. The host's
// menu and the cascade's popups are shown by this thread; a menu window of
// another thread is asked nothing, since one that hangs would hold the host's
// thread in the question.
struct MenuSpot {
    HMENU menu;
    int position;
};

MenuSpot MenuSpotAt(POINT point)
{
    HWND window = WindowFromPoint(point);
    char name[sizeof MenuWindowClass + 1] = {};
    if (!window || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId() ||
        !GetClassNameA(window, name, sizeof name) || lstrcmpA(name, MenuWindowClass) != 0)
        return { nullptr, -1 };
    HMENU menu = reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0));
    return { menu, menu ? MenuItemFromPoint(window, menu, point) : -1 };
}

enum class Release { HostsOwn, Swallowed, Opens };

// What a button released at `point` does while the cascade is active: on an
// entry of a cascade popup or on the Treelace entry it is the cascade's and
// never reaches the menu loop, which would take the entry for a command of
// the host; it opens only an entry that is not a separator line. Anywhere
// else (a border, a column gap, the host's entries) the menu loop gets it.
Release ReleaseAt(POINT point)
{
    MenuSpot spot = MenuSpotAt(point);
    if (spot.position < 0)
        return Release::HostsOwn;
    if (IsTreelaceEntry(spot.menu, UINT(spot.position), true)) {
        CurrentItemId = 0;
        return Release::Opens;
    }
    if (!IsCascadePopup(spot.menu))
        return Release::HostsOwn;
    UINT32 entry = EntryCommandId(spot.menu, UINT(spot.position), true, true);
    MenuItem* record = ItemRecord(entry);
    if (!record || !record->name[0])
        return Release::Swallowed;
    CurrentItemId = entry;
    return Release::Opens;
}

// Menu thread only: where the last mouse message put the pointer. The menu
// looks at a message more than once before it takes it, and a window shown
// under a resting pointer brings a move to the same place.
POINT PointerSeen;

void NotePointerAt(POINT point)
{
    if (point.x == PointerSeen.x && point.y == PointerSeen.y)
        return;
    PointerSeen = point;
    ++PointerMoves;
}

} // namespace

// Each procedure passes the chain on with its own hook's handle, taken as it
// is called: Windows 95 and 98 find the next hook from it (NT ignores it),
// and the procedure may remove its hook before it passes on.
LRESULT CALLBACK OwnerHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK self = WndProcHook;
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
    return CallNextHookEx(self, code, wParam, lParam);
}

LRESULT CALLBACK MouseHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    HHOOK self = MouseHook;
    const MOUSEHOOKSTRUCT* mouse = reinterpret_cast<const MOUSEHOOKSTRUCT*>(lParam);
    if (code >= 0 && mouse)
        NotePointerAt(mouse->pt);
    if (code >= 0 && mouse && OwnMenuActive && (wParam == WM_LBUTTONUP || wParam == WM_RBUTTONUP)) {
        Release release = ReleaseAt(mouse->pt);
        if (release == Release::Opens)
            SendMessageA(MenuOwnerWindow, wParam == WM_LBUTTONUP ? OpenItemMessage : ItemMenuMessage, 0, 0);
        if (release != Release::HostsOwn)
            return 1;
    }
    return CallNextHookEx(self, code, wParam, lParam);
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
    HHOOK self = KeyboardHook;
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
    return CallNextHookEx(self, code, wParam, lParam);
}
