// The options dialog, run on a thread of its own.
#pragma once

#include "settings_record.h"

#include <windows.h>
#include <atomic>

// Dialog template and the ids of its controls; each id with a string of the
// same id in the string table gets a tooltip and help.
constexpr int OptionsDialogTemplate = 100;
constexpr int OptionsAboutButton = 1000;
constexpr int OptionsIncludeParent = 1001;
constexpr int OptionsIncludeShortcuts = 1002;
constexpr int OptionsAssociateWithFiles = 1003;
constexpr int OptionsDelaySlider = 1004;
constexpr int OptionsExtensionList = 1005;
constexpr int OptionsUseExtensions = 1006;
constexpr int OptionsDelayLabel = 1009;
constexpr int OptionsHiddenFolders = 1010;
constexpr int OptionsStatusBarFitting = 1011;

// Thread procedure: shows the dialog, or brings the open one forward.
DWORD WINAPI OptionsWorker(void* parameter);

// Dialog procedure of template 100; lParam of WM_INITDIALOG is the record it edits.
INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The open options dialog, null when none is open; read by workers of other threads.
extern std::atomic<HWND> OptionsDialogWindow;
// The open dialog's tooltip control.
extern std::atomic<HWND> OptionsTooltip;
// The worker's copy of the settings that the dialog edits; applied on OK.
extern SettingsRecord EditedSettings;
