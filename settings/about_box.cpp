#include "about_box.h"
#include "dialog_fit.h"
#include "dpi_scale.h"

#include "base/module_state.h"

#include <shellapi.h>

namespace {

// Heights in pixels of a dialog in MS Sans Serif 8 at 96 dpi, grown with the
// dialog's font.
constexpr int HeaderFontHeight = 10;
constexpr char HeaderFontFace[] = "MS Sans Serif";
constexpr int LinkFontHeight = 16;
constexpr char LinkFontFace[] = "Times New Roman";
constexpr COLORREF LinkColour = RGB(0, 0, 255);

// Made by the first About box of the process and kept for the next ones.
HCURSOR LinkCursor;
HFONT LinkFont;

// The open About box's header font; one About box at a time, modal over the
// options dialog.
HFONT AboutHeaderFont;

void InitialiseAboutBox(HWND dialog)
{
    AboutHeaderFont = SetHeaderFont(dialog);
    FitProgramIcons(dialog);
    char homePage[LinkTargetLength + 1];
    if (LoadStringA(ModuleInstance, HomePageString, homePage, sizeof homePage) > 0)
        MakeLinkControl(GetDlgItem(dialog, AboutLinkControl), homePage);
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

} // namespace

HFONT SetHeaderFont(HWND dialog)
{
    int height = ScaleToDialog(HeaderFontHeight, DialogFontHeight(dialog));
    HFONT font = CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, HeaderFontFace);
    SendDlgItemMessageA(dialog, VersionHeaderLabel, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendDlgItemMessageA(dialog, SecondHeaderLabel, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return font;
}

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitialiseAboutBox(dialog);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_CTLCOLORSTATIC:
        // each static chooses its own colours: the link its blue, the others
        // the system's
        return static_cast<INT_PTR>(SendMessageA(reinterpret_cast<HWND>(lParam), WM_CTLCOLORSTATIC, wParam, lParam));
    case WM_DESTROY:
        DeleteObject(AboutHeaderFont);
        AboutHeaderFont = nullptr;
        return FALSE;
    }
    return FALSE;
}

int MakeLinkControl(HWND control, const char* target)
{
    if (!LinkCursor)
        LinkCursor = LoadCursorA(ModuleInstance, MAKEINTRESOURCEA(LinkCursorResource));
    if (!LinkFont) {
        int height = ScaleToDialog(LinkFontHeight, DialogFontHeight(GetParent(control)));
        LinkFont = CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, LinkFontFace);
    }

    auto* record = static_cast<LinkRecord*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(LinkRecord)));
    if (!record)
        return -1;
    lstrcpynA(record->target, target, sizeof record->target);

    // the record is in place before the first message reaches the new procedure
    SetWindowLongPtrA(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
    record->previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LinkControlProc)));
    // a static without SS_NOTIFY lets the mouse through to the dialog
    SetWindowLongPtrA(control, GWL_STYLE, GetWindowLongPtrA(control, GWL_STYLE) | SS_NOTIFY);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(LinkFont), TRUE);
    return 0;
}

LRESULT CALLBACK LinkControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* record = reinterpret_cast<LinkRecord*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!record || !record->previousProc)
        return DefWindowProcA(window, message, wParam, lParam);

    switch (message) {
    case WM_SETCURSOR:
        SetCursor(LinkCursor);
        return TRUE;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, LinkColour);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(LTGRAY_BRUSH));
    }
    case WM_LBUTTONUP:
        ShellExecuteA(nullptr, nullptr, record->target, nullptr, nullptr, SW_SHOW);
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_DESTROY: {
        // the record goes last: the previous procedure is still read from it
        WNDPROC previous = record->previousProc;
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        LRESULT result = CallWindowProcA(previous, window, message, wParam, lParam);
        HeapFree(GetProcessHeap(), 0, record);
        return result;
    }
    }
    return CallWindowProcA(record->previousProc, window, message, wParam, lParam);
}
