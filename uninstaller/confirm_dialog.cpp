#include "confirm_dialog.h"

#include "uninstaller_resources.h"

namespace {

constexpr int HeaderFontHeight = 10;
constexpr int BoldWeight = FW_BOLD;
constexpr char HeaderFontFace[] = "MS Sans Serif";

HFONT CreateHeaderFont()
{
    return CreateFontA(HeaderFontHeight, 0, 0, 0, BoldWeight, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       0, 0, 0, 0, HeaderFontFace);
}

} // namespace

INT_PTR CALLBACK ConfirmDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HFONT font = CreateHeaderFont();
        SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(font));
        SendMessageA(GetDlgItem(dialog, HeaderTextId), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return TRUE;
    }
    case WM_COMMAND:
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_DESTROY:
        // here rather than on the command: the header shows the font until the
        // dialog is gone, and the dialog is destroyed exactly once
        if (HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrA(dialog, DWLP_USER)))
            DeleteObject(font);
        SetWindowLongPtrA(dialog, DWLP_USER, 0);
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR ShowConfirmation(HINSTANCE resources)
{
    INT_PTR result = DialogBoxParamA(resources, MAKEINTRESOURCEA(ConfirmDialogId), nullptr, ConfirmDialogProc, 0);
    // 0 is the failure answer for a bad owner, -1 for every other failure
    return result <= 0 ? ConfirmationUnavailable : result;
}
