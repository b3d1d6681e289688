/*
 * Records where the cascade's menus stand, then covers those places with topmost windows, the
 * first of which owns the entry's own menu. The rectangles pass from CollectMenuRects on the menu
 * thread to CreatePlaceholderWindows on the worker, which needs the class registered before it.
 * While the entry's menu is up, the window procedure hands its drawing and submenu messages to
 * ItemContextMenu2. The windows have to be destroyed on the thread that created them.
 */
#include "item_context_menu.h"
#include "../menus/menu_model.h"
#include "../base/module_state.h"

HWND PlaceholderWindows[LevelCount];
std::atomic<IContextMenu2*> ItemContextMenu2;

namespace {

constexpr char PlaceholderTitle[] = "Treelace";
constexpr DWORD PlaceholderExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

HWND CreatePlaceholder(const RECT& rect, DWORD style)
{
    return CreateWindowExA(PlaceholderExStyle, PlaceholderClassName, PlaceholderTitle, style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, ModuleInstance,
                           nullptr);
}

} // namespace

bool RegisterPlaceholderClass()
{
    WNDCLASSA placeholder = {};
    placeholder.style = CS_OWNDC | CS_DBLCLKS;
    placeholder.lpfnWndProc = PlaceholderWindowProc;
    placeholder.hInstance = ModuleInstance;
    placeholder.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // no background brush: a placeholder paints nothing, so what lies below stays visible
    placeholder.lpszClassName = PlaceholderClassName;
    if (RegisterClassA(&placeholder))
        return true;
    // Registration also fails when the class exists already, as after an earlier call; the lookup
    // tells that case from a real failure.
    WNDCLASSA existing;
    return GetClassInfoA(ModuleInstance, PlaceholderClassName, &existing) != FALSE;
}

void CollectMenuRects(RECT (&menus)[LevelCount])
{
    // One level past the current entry takes in the submenu it opens: with the entry in level 2,
    // levels 0 to 3 are measured and deeper ones stay empty.
    UINT32 deepest = ItemLevel(CurrentItemId) + 1;
    if (deepest >= UINT32(LevelCount))
        deepest = LevelCount - 1;
    for (UINT32 n = 0; n < UINT32(LevelCount); ++n) {
        SetRectEmpty(&menus[n]);
        MenuLevel* level = n <= deepest ? LevelTable[n].load() : nullptr;
        HWND menuWindow = level ? level->menuWindow.load() : nullptr;
        if (menuWindow && IsWindowVisible(menuWindow) && !GetWindowRect(menuWindow, &menus[n]))
            SetRectEmpty(&menus[n]);
    }
}

void CreatePlaceholderWindows(const RECT (&menus)[LevelCount])
{
    for (UINT32 n = 0; n < UINT32(LevelCount); ++n)
        PlaceholderWindows[n] = IsRectEmpty(&menus[n]) ? nullptr : CreatePlaceholder(menus[n], WS_POPUP | WS_VISIBLE);
    // Also reached when creating the visible window failed, so the slot stays null only if both
    // attempts fail.
    if (!PlaceholderWindows[0]) {
        RECT nowhere = {};
        PlaceholderWindows[0] = CreatePlaceholder(nowhere, WS_POPUP);
    }
    if (PlaceholderWindows[0])
        SetForegroundWindow(PlaceholderWindows[0]);
}

void DestroyPlaceholderWindows()
{
    for (HWND& window : PlaceholderWindows) {
        if (window)
            DestroyWindow(window);
        // A cleared slot lets a repeated call pass over it.
        window = nullptr;
    }
}

LRESULT CALLBACK PlaceholderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_INITMENUPOPUP:
        // submenus that their handlers fill or draw themselves
        if (IContextMenu2* menu = ItemContextMenu2.load())
            menu->HandleMenuMsg(message, wParam, lParam);
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
