#include "control_help.h"

#include "dpi_scale.h"
#include "help_popup_placement.h"
#include "options_dialog.h"
#include "base/pump_messages.h"
#include "base/module_state.h"

#include <commctrl.h>
#include <cstring>

namespace {

// A tooltip shows the title line only.
constexpr int TooltipTitleSize = 64;
constexpr int HelpTextSize = TextBufferSize;

// In pixels at 96 dpi, grown with the DPI.
constexpr int HelpFontHeight = 15;
constexpr char HelpFontFace[] = "MS Sans Serif";
constexpr int HelpFrameWidth = 0;   // one pixel

// The single popup that can exist at a time. It keeps its own copy of the
// text, which it draws on every WM_PAINT.
HWND HelpPopup;
char HelpBody[HelpTextSize];
HFONT HelpFont;
HPEN HelpPen;
HBRUSH HelpBrush;
POINT HelpPadding;

bool RegisterHelpPopupClass()
{
    WNDCLASSA existing;
    if (GetClassInfoA(ModuleInstance, HelpPopupClass, &existing))
        return true;
    WNDCLASSA popupClass = {};
    popupClass.lpfnWndProc = HelpPopupProc;
    popupClass.hInstance = ModuleInstance;
    popupClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    popupClass.lpszClassName = HelpPopupClass;
    return RegisterClassA(&popupClass) != 0;
}

// Sizes the popup to its text and places it below the pointer, inside the
// work area; then it takes the mouse and the keyboard until the next press.
void LayOutPopup(HWND window)
{
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    HelpFont = CreateFontA(ScaleToDpi(HelpFontHeight, SystemDpi), 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0,
                           HelpFontFace);
    HelpPen = CreatePen(PS_SOLID, HelpFrameWidth, GetSysColor(COLOR_INFOTEXT));
    HelpBrush = CreateSolidBrush(GetSysColor(COLOR_INFOBK));

    HDC dc = GetDC(window);
    HGDIOBJ previousFont = SelectObject(dc, HelpFont);
    int widest = ExpandWrittenBreaks(HelpBody, [dc](const char* line, int length) {
        RECT extent = {};
        DrawTextA(dc, line, length, &extent, DT_CALCRECT | DT_EXPANDTABS | DT_SINGLELINE);
        return int(extent.right);
    });
    RECT text = { 0, 0, widest, 0 };
    DrawTextA(dc, HelpBody, -1, &text, DT_CALCRECT | DT_EXPANDTABS);
    SelectObject(dc, previousFont);
    ReleaseDC(window, dc);

    HelpPadding = { ScaleToDpi(HelpPopupPaddingX, SystemDpi), ScaleToDpi(HelpPopupPaddingY, SystemDpi) };
    int width = text.right + 2 * HelpPadding.x;
    int height = text.bottom + 2 * HelpPadding.y;
    RECT asked;
    GetWindowRect(window, &asked);
    PopupOrigin at = PlaceHelpPopup({ asked.left, asked.top }, width, height,
                                    { work.left, work.top, work.right, work.bottom });
    SetWindowPos(window, nullptr, at.x, at.y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE);
    SetCapture(window);
    SetFocus(window);
}

void PaintPopup(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HGDIOBJ previousFont = SelectObject(dc, HelpFont);
    HGDIOBJ previousPen = SelectObject(dc, HelpPen);
    HGDIOBJ previousBrush = SelectObject(dc, HelpBrush);
    Rectangle(dc, client.left, client.top, client.right, client.bottom);
    SetBkMode(dc, TRANSPARENT);
    InflateRect(&client, -HelpPadding.x, -HelpPadding.y);
    DrawTextA(dc, HelpBody, -1, &client, DT_EXPANDTABS);
    SelectObject(dc, previousBrush);
    SelectObject(dc, previousPen);
    SelectObject(dc, previousFont);
    EndPaint(window, &paint);
}

// Any press closes the popup. It holds the capture, so presses anywhere come
// here; a left or right press outside it is given again to what lies under
// the pointer, so that one click both closes the popup and acts.
void ClosePopup(HWND window, UINT message)
{
    POINT pointer;
    GetCursorPos(&pointer);
    if (WindowFromPoint(pointer) != window) {
        DestroyWindow(window);
        PumpMessages();
        if (message == WM_LBUTTONDOWN)
            mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        else if (message == WM_RBUTTONDOWN)
            mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0);
    }
    if (IsWindow(window))
        DestroyWindow(window);
}

} // namespace

BOOL CALLBACK AddControlTooltip(HWND control, LPARAM)
{
    char title[TooltipTitleSize];
    if (LoadStringA(ModuleInstance, GetDlgCtrlID(control), title, sizeof title) == 0)
        return TRUE;
    if (char* lineEnd = std::strchr(title, '\n'))
        *lineEnd = '\0';

    TOOLINFOA tool = {};
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = title;
    SendMessageA(OptionsTooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
    return TRUE;
}

void ShowControlHelp(const HELPINFO* help, HWND dialog)
{
    if (!help || HelpPopup)
        return;
    POINT pointer = help->MousePos;
    HWND control = WindowFromPoint(pointer);
    // only the dialog's own controls: a window of another program under the
    // pointer may carry one of our ids
    if (!control || !IsChild(dialog, control))
        return;
    char text[HelpTextSize];
    if (LoadStringA(ModuleInstance, GetDlgCtrlID(control), text, sizeof text) == 0)
        return;
    const char* lineEnd = std::strchr(text, '\n');
    if (!lineEnd)
        return;
    lstrcpynA(HelpBody, lineEnd + 1, sizeof HelpBody);
    if (!RegisterHelpPopupClass())
        return;
    CreateWindowExA(WS_EX_TOOLWINDOW, HelpPopupClass, "", WS_POPUP, pointer.x, pointer.y, 0, 0,
                    dialog, nullptr, ModuleInstance, nullptr);
}

LRESULT CALLBACK HelpPopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        HelpPopup = window;
        LayOutPopup(window);
        return 0;
    case WM_PAINT:
        PaintPopup(window);
        return 0;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        ClosePopup(window, message);
        return 0;
    case WM_DESTROY:
        DeleteObject(HelpFont);
        DeleteObject(HelpPen);
        DeleteObject(HelpBrush);
        HelpFont = nullptr;
        HelpPen = nullptr;
        HelpBrush = nullptr;
        HelpPopup = nullptr;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
