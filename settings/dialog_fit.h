// What the options dialog and the About box draw beyond their template, sized
// by the dialog's own font rather than by the DPI, so that it keeps to the
// room the template gives it.
#pragma once

#include <windows.h>

// The height of the dialog's font: eight vertical dialog units, in pixels
// (for a window that is no dialog, MS Sans Serif 8's at the system DPI).
int DialogFontHeight(HWND dialog);

// The program icons (the dialog's SS_ICON statics) at the system's icon size,
// or smaller where that would reach past the room beside the headers.
void FitProgramIcons(HWND dialog);
