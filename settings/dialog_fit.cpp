#include "dialog_fit.h"
#include "dpi_scale.h"
#include "settings_resources.h"

#include "base/module_state.h"

namespace {

constexpr int FontHeightUnits = 8;
// From an icon's left edge to the headers beside it (and from the right
// icon's left edge to the dialog's), in dialog units.
constexpr int IconRoomUnits = 24;

// Loaded once at a size below the system's and kept for the process, as
// the link cursor is.
HICON FittedIcon;
int FittedIconSize;

BOOL CALLBACK FitIcon(HWND control, LPARAM size)
{
    char kind[16] = "";
    GetClassNameA(control, kind, sizeof kind);
    if (lstrcmpiA(kind, "Static") != 0 || (GetWindowLongPtrA(control, GWL_STYLE) & SS_TYPEMASK) != SS_ICON)
        return TRUE;
    SendMessageA(control, STM_SETICON, reinterpret_cast<WPARAM>(FittedIcon), 0);
    SetWindowPos(control, nullptr, 0, 0, int(size), int(size), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}

} // namespace

int DialogFontHeight(HWND dialog)
{
    RECT units = { 0, 0, 0, FontHeightUnits };
    // a window that is no dialog has no dialog units: the standard font at the DPI
    if (!MapDialogRect(dialog, &units) || units.bottom <= 0)
        return ScaleToDpi(StandardDialogFontHeight, SystemDpi);
    return units.bottom;
}

void FitProgramIcons(HWND dialog)
{
    RECT room = { 0, 0, IconRoomUnits, 0 };
    MapDialogRect(dialog, &room);
    int size = GetSystemMetrics(SM_CXICON);
    if (size <= room.right)
        return;
    size = room.right;
    if (!FittedIcon || FittedIconSize != size) {
        HICON icon = static_cast<HICON>(
            LoadImageA(ModuleInstance, MAKEINTRESOURCEA(ProgramIconResource), IMAGE_ICON, size, size, 0));
        if (!icon)
            return;
        if (FittedIcon)
            DestroyIcon(FittedIcon);
        FittedIcon = icon;
        FittedIconSize = size;
    }
    EnumChildWindows(dialog, FitIcon, size);
}
