// The About box and its link to the maker's home page.
#pragma once

#include <windows.h>
#include "settings_resources.h"

// Characters of a link target that are kept; the record adds a terminator.
constexpr int LinkTargetLength = 256;

struct LinkRecord {
    WNDPROC previousProc;
    char target[LinkTargetLength + 1];
};

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Turns a static control into a link that hands `target` to the shell when
// clicked. 0 on success, -1 when it stays a plain static.
int MakeLinkControl(HWND control, const char* target);

LRESULT CALLBACK LinkControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates the bold font of the two header lines (1007 and 1008) of `dialog`
// and gives it to them; the dialog deletes it when it is destroyed.
HFONT SetHeaderFont(HWND dialog);
