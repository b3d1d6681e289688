// Dialog 101: the user confirms the removal.
#pragma once

#include <windows.h>

// Shows dialog 101 modally without an owner. Returns IDOK or IDCANCEL, or
// ConfirmationUnavailable when the dialog could not be shown at all.
INT_PTR ShowConfirmation(HINSTANCE resources);
constexpr INT_PTR ConfirmationUnavailable = -1;

INT_PTR CALLBACK ConfirmDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
