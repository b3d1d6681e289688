// Help for the options dialog's controls: a tooltip with the title line of
// the control's string, and a popup with the rest of it on F1 or through the
// caption's help button.
#pragma once

#include <windows.h>

constexpr char HelpPopupClass[] = "TLHelpWndControlClass";

// EnumChildWindows callback: adds a tool for `control` to OptionsTooltip.
BOOL CALLBACK AddControlTooltip(HWND control, LPARAM parameter);

// Opens the help popup for the control under the pointer of `help`, if that
// control belongs to `dialog` and has a help text.
void ShowControlHelp(const HELPINFO* help, HWND dialog);

LRESULT CALLBACK HelpPopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
