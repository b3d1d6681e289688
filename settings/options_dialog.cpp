#include "options_dialog.h"

#include "about_box.h"
#include "control_help.h"
#include "delay_label.h"
#include "dialog_fit.h"
#include "settings.h"
#include "work_area.h"
#include "base/module_state.h"
#include "base/system_function.h"

#include <commctrl.h>
#include <algorithm>

std::atomic<HWND> OptionsDialogWindow;
std::atomic<HWND> OptionsTooltip;
SettingsRecord EditedSettings;

namespace {

// Held from the moment a worker decides to show the dialog until it is done
// with it, so that two requests never make two dialogs, not even before the
// first dialog has a window.
std::atomic<bool> DialogClaimed;

// A request that finds the dialog still being created waits this long for it.
constexpr DWORD ForwardWaitMs = 2000;
constexpr DWORD ForwardPollMs = 10;

constexpr int ExtensionListLimit = ExtensionListSize - 1;

// The dialog's own state; there is one dialog per process.
SettingsRecord* Edited;
HFONT HeaderFont;

struct FlagBox {
    int id;
    uint32_t SettingsRecord::*field;
};

const FlagBox FlagBoxes[] = {
    { OptionsIncludeShortcuts, &SettingsRecord::IncludeShortcuts },
    { OptionsHiddenFolders, &SettingsRecord::HiddenFolders },
    { OptionsIncludeParent, &SettingsRecord::IncludeParent },
    { OptionsAssociateWithFiles, &SettingsRecord::AssociateWithFiles },
    { OptionsUseExtensions, &SettingsRecord::UseExtensions },
    { OptionsStatusBarFitting, &SettingsRecord::StatusBarFitting },
};

void BringOpenDialogForward()
{
    for (DWORD waited = 0; waited < ForwardWaitMs && DialogClaimed; waited += ForwardPollMs) {
        if (HWND open = OptionsDialogWindow) {
            SetForegroundWindow(open);
            return;
        }
        Sleep(ForwardPollMs);
    }
}

using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

// The common controls of Windows 95 and NT 4.0 (4.00) lack the Ex form; their
// InitCommonControls registers every class, the trackbar and tooltips included.
void RegisterControlClasses()
{
    auto initEx = SystemFunction<InitCommonControlsExFunction>("comctl32.dll", "InitCommonControlsEx");
    INITCOMMONCONTROLSEX classes = { sizeof classes, ICC_BAR_CLASSES };
    if (!initEx || !initEx(&classes))
        InitCommonControls();
}

// A disabled box keeps its state: the stored value is saved as it is.
void UpdateEnabledBoxes(HWND dialog)
{
    EnableWindow(GetDlgItem(dialog, OptionsAssociateWithFiles), Edited->IncludeParent != 0);
    EnableWindow(GetDlgItem(dialog, OptionsExtensionList), Edited->UseExtensions != 0);
}

void ShowDelay(HWND dialog)
{
    int position = int(SendDlgItemMessageA(dialog, OptionsDelaySlider, TBM_GETPOS, 0, 0));
    Edited->MenuShowDelay = position;
    char label[DelayLabelSize];
    FormatDelayLabel(position, label, sizeof label);
    SetDlgItemTextA(dialog, OptionsDelayLabel, label);
}

// The template asks for both, but not every system honours them: Wine puts
// the dialog's corner at the pointer and leaves the caption without its help
// button. Done here, they hold everywhere.
void CentreOnPointer(HWND dialog)
{
    POINT pointer;
    GetCursorPos(&pointer);
    RECT frame;
    GetWindowRect(dialog, &frame);
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const RECT work = WorkAreaNear(pointer);
    int x = std::max(LONG(work.left), std::min(pointer.x - width / 2, work.right - width));
    int y = std::max(LONG(work.top), std::min(pointer.y - height / 2, work.bottom - height));
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ShowHelpButton(HWND dialog)
{
    LONG_PTR extended = GetWindowLongPtrA(dialog, GWL_EXSTYLE);
    if (extended & WS_EX_CONTEXTHELP)
        return;
    SetWindowLongPtrA(dialog, GWL_EXSTYLE, extended | WS_EX_CONTEXTHELP);
    SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void InitialiseDialog(HWND dialog, SettingsRecord* edited)
{
    ShowHelpButton(dialog);
    CentreOnPointer(dialog);
    OptionsDialogWindow = dialog;
    Edited = edited ? edited : &EditedSettings;
    HeaderFont = SetHeaderFont(dialog);
    FitProgramIcons(dialog);

    for (const FlagBox& box : FlagBoxes)
        SendDlgItemMessageA(dialog, box.id, BM_SETCHECK, Edited->*box.field ? BST_CHECKED : BST_UNCHECKED, 0);
    UpdateEnabledBoxes(dialog);

    char extensions[ExtensionListSize];
    lstrcpynA(extensions, Edited->ExtensionList, sizeof extensions);
    SendDlgItemMessageA(dialog, OptionsExtensionList, EM_LIMITTEXT, ExtensionListLimit, 0);
    SetDlgItemTextA(dialog, OptionsExtensionList, extensions);

    SendDlgItemMessageA(dialog, OptionsDelaySlider, TBM_SETRANGE, FALSE, MAKELPARAM(MinMenuShowDelay, MaxMenuShowDelay));
    SendDlgItemMessageA(dialog, OptionsDelaySlider, TBM_SETPOS, TRUE, Edited->MenuShowDelay);
    // takes the clamped position into the record and fills the label
    SendMessageA(dialog, WM_HSCROLL, 0, 0);

    OptionsTooltip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0,
                                     dialog, nullptr, ModuleInstance, nullptr);
    EnumChildWindows(dialog, AddControlTooltip, 0);
    SetForegroundWindow(dialog);
}

void HandleCommand(HWND dialog, int id)
{
    switch (id) {
    case IDOK:
        GetDlgItemTextA(dialog, OptionsExtensionList, Edited->ExtensionList, ExtensionListSize);
        EndDialog(dialog, IDOK);
        return;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return;
    case OptionsAboutButton:
        DialogBoxParamA(ModuleInstance, MAKEINTRESOURCEA(AboutDialogTemplate), dialog, AboutDialogProc, 0);
        return;
    }
    for (const FlagBox& box : FlagBoxes) {
        if (box.id == id) {
            Edited->*box.field = uint32_t(SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0));
            UpdateEnabledBoxes(dialog);
            return;
        }
    }
}

} // namespace

DWORD WINAPI OptionsWorker(void*)
{
    if (DialogClaimed.exchange(true)) {
        BringOpenDialogForward();
        return 0;
    }
    // the About box's link hands its address to the shell from this thread
    HRESULT com = CoInitialize(nullptr);
    RegisterControlClasses();

    EditedSettings = Settings();
    INT_PTR result = DialogBoxParamA(ModuleInstance, MAKEINTRESOURCEA(OptionsDialogTemplate), nullptr,
                                     OptionsDialogProc, reinterpret_cast<LPARAM>(&EditedSettings));
    bool restart = false;
    bool handlerRefused = false;
    bool logonRefused = false;
    bool delayRefused = false;
    if (result == IDOK) {
        const SettingsRecord& before = Settings();
        // tried first, so that a choice that did not take effect is not saved:
        // the two boxes that decide the key keep what the key still says
        if (!ApplyAllFilesHandler(EditedSettings)) {
            handlerRefused = true;
            EditedSettings.AssociateWithFiles = before.AssociateWithFiles;
            EditedSettings.IncludeParent = before.IncludeParent;
        }
        // the same for Snugbar, which only its logon entry starts after the restart
        if (EditedSettings.StatusBarFitting != before.StatusBarFitting && !ApplyLogonEntry(EditedSettings)) {
            logonRefused = true;
            EditedSettings.StatusBarFitting = before.StatusBarFitting;
        }
        // and for the delay, which the system reads at the next logon
        if (EditedSettings.MenuShowDelay != before.MenuShowDelay && !ApplyMenuShowDelay(EditedSettings)) {
            delayRefused = true;
            EditedSettings.MenuShowDelay = before.MenuShowDelay;
        }
        restart = EditedSettings.MenuShowDelay != before.MenuShowDelay
            || EditedSettings.StatusBarFitting != before.StatusBarFitting;
        ReplaceSettings(EditedSettings);
        SaveSettings();
    }
    // Released before the restart question, which may stay open for long: a
    // click on the Treelace entry meanwhile opens the dialog again. The
    // question keeps nothing of the dialog's.
    OptionsDialogWindow = nullptr;
    DialogClaimed = false;
    if (handlerRefused)
        ReportAllFilesHandlerRefused();
    if (logonRefused)
        ReportLogonEntryRefused();
    if (delayRefused)
        ReportMenuShowDelayRefused();
    if (restart)
        ProposeRestart();
    if (SUCCEEDED(com))
        CoUninitialize();
    return 0;
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        InitialiseDialog(dialog, reinterpret_cast<SettingsRecord*>(lParam));
        return TRUE;
    case WM_COMMAND:
        HandleCommand(dialog, LOWORD(wParam));
        return TRUE;
    case WM_HSCROLL:
        ShowDelay(dialog);
        return TRUE;
    case WM_HELP:
        ShowControlHelp(reinterpret_cast<const HELPINFO*>(lParam), dialog);
        return TRUE;
    case WM_DESTROY:
        DeleteObject(HeaderFont);
        HeaderFont = nullptr;
        DestroyWindow(OptionsTooltip.exchange(nullptr));
        return TRUE;
    }
    return FALSE;
}
