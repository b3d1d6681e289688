// The options dialog, run on a thread of its own.
#pragma once

#include "settings_record.h"
#include "settings_resources.h"

#include <windows.h>
#include <atomic>

// Thread procedure: shows the dialog, or brings the open one forward.
DWORD WINAPI OptionsWorker(void* parameter);

// Dialog procedure of OptionsDialogTemplate; lParam of WM_INITDIALOG is the record it edits.
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The open options dialog, null when none is open; read by workers of other threads.
extern std::atomic<HWND> OptionsDialogWindow;
// The open dialog's tooltip control.
extern std::atomic<HWND> OptionsTooltip;
// The worker's copy of the settings that the dialog edits; applied on OK.
extern SettingsRecord EditedSettings;
