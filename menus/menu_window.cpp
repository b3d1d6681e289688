/*
 * Looks through the calling thread's windows for the one that shows a given menu, asking each
 * visible window of the system's menu class for its handle.
 */
#include "menu_window.h"

namespace {

constexpr char MenuWindowClass[] = "#32768";

struct ShowingSearch {
    HMENU menu;
    HWND window;
};

BOOL CALLBACK FindShowingWindow(HWND window, LPARAM parameter)
{
    ShowingSearch* search = reinterpret_cast<ShowingSearch*>(parameter);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    // The message comes last, so only visible menu windows are sent it.
    if (lstrcmpA(name, MenuWindowClass) == 0 && IsWindowVisible(window) &&
        reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0)) == search->menu) {
        search->window = window;
        // FALSE stops the enumeration at the first match.
        return FALSE;
    }
    return TRUE;
}

} // namespace

HWND WindowShowingMenu(HMENU menu)
{
    if (!menu)
        return nullptr;
    ShowingSearch search = { menu, nullptr };
    EnumThreadWindows(GetCurrentThreadId(), FindShowingWindow, reinterpret_cast<LPARAM>(&search));
    return search.window;
}
