// The options dialog driven as a user drives it: the worker on its own
// thread, clicks on the controls at their screen positions, keys typed into
// the focused control, OK or Cancel; then the settings and the registry are
// read back.
#include "settings/settings_resources.h"
#include "base/registry_names.h"
#include "options_dialog_driver.h"

#include "settings/delay_label.h"
#include "settings/settings.h"
#include "tests/support/read_only_registry.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <float.h>

using namespace options_test;

namespace {

// Turns FormatDelayLabel's caller-supplied buffer into a string, so that a test can compare it
// directly with a literal or with the text read from the label control.
std::string LabelFor(int position)
{
    char label[DelayLabelSize];
    FormatDelayLabel(position, label, sizeof label);
    return label;
}

// The helpers work on `dialog` and `worker`, so a test calls them after Open has returned a
// dialog. They send real pointer and key input to a window of another thread, so a result is there
// only once that thread has handled the input. That is why the helpers and the tests poll with
// WaitFor before they read a state.
class OptionsDialog : public OptionsDialogSession {
protected:
    // The slider belongs to the worker's thread. SendMessage returns only when that thread has
    // answered, so this reads a position the control has really taken.
    int SliderPosition() const { return int(SendMessageA(Item(OptionsDelaySlider), TBM_GETPOS, 0, 0)); }

    // Drags the slider's thumb to `x` pixels into its channel (negative: past its left end).
    void DragThumbTo(int x)
    {
        HWND slider = Item(OptionsDelaySlider);
        RECT thumb, channel;
        // Both rectangles come back in the slider's client coordinates. The control can fill these
        // local variables from its own thread because both threads share one process.
        SendMessageA(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        SendMessageA(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
        POINT from = { (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2 };
        // The drag stays on the thumb's row, so `to` takes its y from `from` while both are still
        // client coordinates. With x = -20 the target lies 20 pixels left of the channel, which
        // pins the thumb at the minimum whatever a pixel is worth in positions.
        POINT to = { channel.left + x, from.y };
        // The pointer helpers are given screen positions. Converting earlier would mix the screen
        // y of one point with the client x of the other.
        ClientToScreen(slider, &from);
        ClientToScreen(slider, &to);
        // A control that still holds the mouse capture from an earlier click would receive this
        // press instead of the slider.
        WaitForNoCapture();
        MovePointer(from);
        SendButton(MOUSEEVENTF_LEFTDOWN, from);
        Sleep(50);
        // A stop halfway gives the slider a move with the button down before the final one, as a
        // hand's drag would.
        MovePointer({ (from.x + to.x) / 2, from.y });
        MovePointer(to);
        SendButton(MOUSEEVENTF_LEFTUP, to);
        // The slider holds the capture while it is dragged. Waiting for its release keeps the
        // caller's next click from becoming part of this drag.
        WaitForNoCapture();
    }

    // Alt+M, the label's mnemonic, focuses the slider without moving it.
    void FocusSlider()
    {
        // A static label cannot take the focus, so the dialog manager hands its mnemonic to the
        // next control that can. This works because "&Menu show delay:" stands directly before the
        // slider in the template. A click on the slider would focus it too, but could change its
        // position.
        PressKeyWith(VK_MENU, 'M');
        WaitFor([&] { return FocusOfThread(worker.id) == Item(OptionsDelaySlider); }, UiTimeoutMs);
    }

    // The extension list must be enabled first: a disabled edit control takes neither the click
    // nor the focus, and the keys would go to another control.
    void ReplaceExtensionText(const char* text)
    {
        ClickControl(dialog, OptionsExtensionList);
        WaitFor([&] { return FocusOfThread(worker.id) == Item(OptionsExtensionList); }, UiTimeoutMs);
        // End puts the caret behind the last character and Shift+Home selects back to the first,
        // so the first typed character replaces the whole old text. On an empty list the selection
        // is empty and the text is simply inserted.
        PressKey(VK_END);
        PressKeyWith(VK_SHIFT, VK_HOME);
        TypeText(text);
        WaitFor([&] { return TextOf(Item(OptionsExtensionList)) == text; }, UiTimeoutMs);
    }
};

// One row of the table below. The template test compares every member; the test of the open dialog
// uses only the id and the rectangle.
struct ExpectedItem {
    int id;
    WORD classAtom;          // 0 for a named class
    const char* className;
    const char* title;
    // Resource number that stands in the template in place of a title. It is 0 for items without
    // an icon, and the icon items have an empty title in turn.
    WORD icon;
    DWORD style;             // without WS_CHILD | WS_VISIBLE, which every control has
    // In dialog units, which depend on the dialog's font. They must go through DialogUnitsToPixels
    // before they are compared with a window on the screen.
    short x, y, width, height;
};

// The rows are compared with the template by index, so their order is part of the test. It is also
// the order Tab follows, and it ties the "&Menu show delay:" mnemonic to the slider behind it. A
// control added to the template needs its row at the same place here.
const ExpectedItem OptionsItems[] = {
    { OptionsIncludeShortcuts, ButtonAtom, "", "Include &Shortcuts", 0, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 40, 71, 10 },
    { OptionsHiddenFolders, ButtonAtom, "", "&Hidden files and folders", 0, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 50, 89, 10 },
    { OptionsIncludeParent, ButtonAtom, "", "Include &parent folder", 0, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 60, 81, 10 },
    { OptionsAssociateWithFiles, ButtonAtom, "", "Associate with &files", 0, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 71, 75, 10 },
    { NoControlId, StaticAtom, "", "&Menu show delay:", 0, SS_LEFT | WS_GROUP, 110, 40, 60, 10 },
    { OptionsDelaySlider, 0, "msctls_trackbar32", "", 0, TBS_HORZ | TBS_BOTH | TBS_NOTICKS | WS_TABSTOP, 110, 50, 60, 10 },
    { OptionsUseExtensions, ButtonAtom, "", "Include &extensions (separated by comma):", 0, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 96, 155, 10 },
    { OptionsExtensionList, EditAtom, "", "", 0, WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP | WS_DISABLED, 10, 108, 160, 12 },
    { OptionsStatusBarFitting, ButtonAtom, "", "Snugbar &bars (requires reboot)", 0, BS_AUTOCHECKBOX | WS_TABSTOP, 10, 138, 123, 10 },
    { OptionsAboutButton, ButtonAtom, "", "&About", 0, BS_PUSHBUTTON | WS_TABSTOP, 5, 157, 35, 14 },
    { IDOK, ButtonAtom, "", "OK", 0, BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 157, 50, 14 },
    { IDCANCEL, ButtonAtom, "", "Cancel", 0, BS_PUSHBUTTON | WS_TABSTOP, 125, 157, 50, 14 },
    { NoControlId, StaticAtom, "", "(requires reboot)", 0, SS_CENTER, 110, 70, 60, 10 },
    { NoControlId, StaticAtom, "", "", ProgramIconResource, SS_ICON, 5, 5, 20, 20 },
    { NoControlId, StaticAtom, "", "", ProgramIconResource, SS_ICON, 154, 5, 20, 20 },
    { NoControlId, ButtonAtom, "", "Options", 0, BS_GROUPBOX, 5, 30, 95, 54 },
    { OptionsDelayLabel, StaticAtom, "", "0.5 seconds", 0, SS_CENTER, 110, 60, 60, 8 },
    { NoControlId, ButtonAtom, "", "Menu speed", 0, BS_GROUPBOX, 105, 30, 70, 54 },
    { NoControlId, ButtonAtom, "", "Displayed files", 0, BS_GROUPBOX, 5, 86, 170, 40 },
    { VersionHeaderLabel, StaticAtom, "", "Treelace V2.04", 0, SS_CENTER, 30, 6, 120, 10 },
    { SecondHeaderLabel, StaticAtom, "", "Copyright (c) Marrowby", 0, SS_CENTER, 30, 16, 120, 10 },
    { NoControlId, ButtonAtom, "", "Snugbar 98", 0, BS_GROUPBOX, 5, 128, 170, 24 },
};

// Reads the template resource itself and opens no window, so a failure here points at the resource
// and not at the code that runs the dialog.
TEST_F(OptionsDialog, TemplateHoldsTheControlsInTabOrder)
{
    DialogTemplate read = ReadDialogTemplate(OptionsDialogTemplate);
    EXPECT_EQ(read.caption, "Treelace");
    // The style is compared as a whole, so an additional flag fails the test just as a lost one
    // does.
    EXPECT_EQ(read.style, DWORD(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
                                | DS_3DLOOK | DS_CENTERMOUSE | DS_CONTEXTHELP)) << std::hex << read.style;
    EXPECT_EQ(read.exStyle, 0u);
    EXPECT_EQ(read.width, 180);
    EXPECT_EQ(read.height, 175);
    EXPECT_EQ(read.pointSize, 8);
    EXPECT_EQ(read.fontFace, "MS Sans Serif");
    // This must stop the test: the loop runs to the template's count and indexes the table with
    // it, so a longer template would read past the table's end.
    ASSERT_EQ(read.items.size(), std::size(OptionsItems));
    for (size_t i = 0; i < read.items.size(); ++i) {
        const TemplateItem& item = read.items[i];
        const ExpectedItem& expected = OptionsItems[i];
        // Names the row in each failure message of the loop. Several rows share NoControlId, so
        // the id alone would not tell them apart.
        SCOPED_TRACE("item " + std::to_string(i) + " \"" + expected.title + "\"");
        EXPECT_EQ(item.id, expected.id);
        EXPECT_EQ(item.classAtom, expected.classAtom);
        // class names are not case-sensitive; the resource compiler writes them upper-case
        EXPECT_EQ(lstrcmpiA(item.className.c_str(), expected.className), 0) << item.className;
        EXPECT_EQ(item.title, expected.title);
        EXPECT_EQ(item.titleOrdinal, expected.icon);
        EXPECT_EQ(item.style, expected.style | WS_CHILD | WS_VISIBLE) << std::hex << item.style;
        EXPECT_EQ(item.exStyle, 0u);
        EXPECT_EQ(item.x, expected.x);
        EXPECT_EQ(item.y, expected.y);
        EXPECT_EQ(item.width, expected.width);
        EXPECT_EQ(item.height, expected.height);
    }
}

// Checks the untouched dialog from the outside in: the frame, the place of each control, the state
// shown for KnownSettings and the tab order. Cancel at the end must then leave no trace.
TEST_F(OptionsDialog, OpensCentredOnThePointerShowingTheSettings)
{
    ASSERT_NE(Open(KnownSettings()), nullptr) << "no options dialog appeared";
    // This global holds the window while the dialog is open and is null again after it has closed,
    // which is checked at the end.
    EXPECT_EQ(OptionsDialogWindow.load(), dialog);
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), nullptr) << "the dialog has an owner";
    EXPECT_TRUE(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_CONTEXTHELP) << "no help button in the caption";
    RECT frame;
    GetWindowRect(dialog, &frame);
    // The two pixels allow for rounding: halving an odd sum drops half a pixel, and a frame of odd
    // width has no middle pixel pair to put on the pointer.
    EXPECT_NEAR((frame.left + frame.right) / 2, DialogPointer.x, 2) << "not centred on the pointer";
    EXPECT_NEAR((frame.top + frame.bottom) / 2, DialogPointer.y, 2) << "not centred on the pointer";

    // every control with an id sits where the template puts it
    for (const ExpectedItem& expected : OptionsItems) {
        // Items without an id of their own share NoControlId, so a lookup by id could not find a
        // particular one of them.
        if (expected.id == NoControlId)
            continue;
        HWND item = Item(expected.id);
        ASSERT_NE(item, nullptr) << "control " << expected.id;
        RECT at = ClientRectInDialog(dialog, item);
        RECT wanted = DialogUnitsToPixels(dialog, expected.x, expected.y, expected.width, expected.height);
        EXPECT_EQ(at.left, wanted.left) << "control " << expected.id;
        EXPECT_EQ(at.top, wanted.top) << "control " << expected.id;
        // The wanted rectangle carries the width and height in `right` and `bottom`, while `at`
        // holds real edges. Hence the subtraction on one side only.
        EXPECT_EQ(at.right - at.left, wanted.right) << "width of control " << expected.id;
        EXPECT_EQ(at.bottom - at.top, wanted.bottom) << "height of control " << expected.id;
        EXPECT_TRUE(IsWindowVisible(item)) << "control " << expected.id;
    }

    // KnownSettings includes the parent folder, so the Associate with files box that depends on it
    // is enabled. Its extension filter is off, so the list checked after the loop is disabled.
    struct Box { int id; bool checked, enabled; } boxes[] = {
        { OptionsIncludeShortcuts, true, true }, { OptionsHiddenFolders, true, true },
        { OptionsIncludeParent, true, true }, { OptionsAssociateWithFiles, true, true },
        { OptionsUseExtensions, false, true }, { OptionsStatusBarFitting, false, true },
    };
    for (const Box& box : boxes) {
        EXPECT_EQ(IsChecked(dialog, box.id), box.checked) << "check box " << box.id;
        EXPECT_EQ(IsWindowEnabled(Item(box.id)) != 0, box.enabled) << "check box " << box.id;
    }
    EXPECT_FALSE(IsWindowEnabled(Item(OptionsExtensionList))) << "the extension list is usable without its check box";
    EXPECT_EQ(TextOf(Item(OptionsExtensionList)), "exe, com, bat");
    EXPECT_EQ(SendMessageA(Item(OptionsExtensionList), EM_GETLIMITTEXT, 0, 0), 259);
    // One slider position is one millisecond of delay: 500 shows as "0.5 seconds", and the range
    // from 0 to 1000 ends at one second.
    EXPECT_EQ(SliderPosition(), 500);
    EXPECT_EQ(SendMessageA(Item(OptionsDelaySlider), TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageA(Item(OptionsDelaySlider), TBM_GETRANGEMAX, 0, 0), 1000);
    EXPECT_EQ(TextOf(Item(OptionsDelayLabel)), "0.5 seconds");

    // the first control has the focus, and Tab walks the template order,
    // passing over the disabled extension list
    EXPECT_EQ(FocusOfThread(worker.id), Item(OptionsIncludeShortcuts));
    // The first control is repeated at the end, so the last step also checks that Tab wraps from
    // Cancel back to the start.
    const int tabOrder[] = { OptionsIncludeShortcuts, OptionsHiddenFolders, OptionsIncludeParent,
                             OptionsAssociateWithFiles, OptionsDelaySlider, OptionsUseExtensions,
                             OptionsStatusBarFitting, OptionsAboutButton, IDOK, IDCANCEL, OptionsIncludeShortcuts };
    HWND at = Item(tabOrder[0]);
    for (size_t i = 1; i < std::size(tabOrder); ++i) {
        // This asks the dialog manager for the next stop without moving the focus. It passes over
        // disabled controls, which is why the extension list is missing from the array above.
        at = GetNextDlgTabItem(dialog, at, FALSE);
        EXPECT_EQ(GetDlgCtrlID(at), tabOrder[i]) << "tab stop " << i;
    }
    ScreenshotOfThread(worker.id, "options-dialog");

    PromptSeen prompt = Close(IDCANCEL);
    EXPECT_FALSE(prompt.shown) << "Cancel proposed a restart: " << prompt.text;
    EXPECT_EQ(OptionsDialogWindow.load(), nullptr);
    // The check means something only because the settings key is absent when the dialog opens. A
    // key left over from an earlier save would fail it.
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, SettingsKey)) << "Cancel wrote the settings";
}

// Covers the two pairs in which one check box enables another control: Include parent folder with
// Associate with files, and the extension box with its list. Disabling must leave the dependent
// box's check mark alone.
TEST_F(OptionsDialog, DisabledBoxesKeepTheirStateAndFollowTheirSwitch)
{
    SettingsRecord settings = KnownSettings();
    // AssociateWithFiles stays 1, which gives the combination under test: a box that is checked
    // and disabled at once.
    settings.IncludeParent = 0;
    ASSERT_NE(Open(settings), nullptr);
    EXPECT_FALSE(IsWindowEnabled(Item(OptionsAssociateWithFiles))) << "Associate with files usable without Include parent folder";
    EXPECT_TRUE(IsChecked(dialog, OptionsAssociateWithFiles)) << "a disabled Associate with files hides its stored state";

    ClickControl(dialog, OptionsIncludeParent);
    // The click is handled on the worker's thread some time after ClickControl has sent it, so the
    // state is polled instead of read once.
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(Item(OptionsAssociateWithFiles)) != 0; }, UiTimeoutMs))
        << "checking Include parent folder left Associate with files disabled (Include parent folder checked: "
        << IsChecked(dialog, OptionsIncludeParent) << ", dialog in front: " << (GetForegroundWindow() == dialog)
        << ", under the pointer: " << ClassOf(WindowFromPoint(CentreOf(Item(OptionsIncludeParent)))) << " \""
        << TextOf(WindowFromPoint(CentreOf(Item(OptionsIncludeParent)))) << "\")";
    // This second click takes the parent box back to cleared. The dependent box has now been
    // enabled and disabled once and must still be checked.
    ClickControl(dialog, OptionsIncludeParent);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(Item(OptionsAssociateWithFiles)); }, UiTimeoutMs))
        << "clearing Include parent folder left Associate with files enabled";
    EXPECT_TRUE(IsChecked(dialog, OptionsAssociateWithFiles));

    ClickControl(dialog, OptionsUseExtensions);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(Item(OptionsExtensionList)) != 0; }, UiTimeoutMs))
        << "checking Apply filter left the extension list disabled";
    // While the list was disabled, the stop after this box was the Snugbar box. Enabling the list
    // puts it back into its place in the template order.
    EXPECT_EQ(GetDlgCtrlID(GetNextDlgTabItem(dialog, Item(OptionsUseExtensions), FALSE)), OptionsExtensionList)
        << "the enabled extension list is not the next tab stop";
    ClickControl(dialog, OptionsUseExtensions);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowEnabled(Item(OptionsExtensionList)); }, UiTimeoutMs))
        << "clearing Apply filter left the extension list enabled";

    // These two clicks leave real differences for Cancel to drop: Include Shortcuts goes from 1 to
    // cleared and the Snugbar box from 0 to checked. The parent box was clicked twice and is back
    // where it started.
    ClickControl(dialog, OptionsIncludeShortcuts);
    ClickControl(dialog, OptionsStatusBarFitting);
    PromptSeen prompt = Close(IDCANCEL);
    EXPECT_FALSE(prompt.shown) << prompt.text;
    const SettingsRecord& now = Settings();
    EXPECT_EQ(now.IncludeParent, 0u) << "Cancel applied a change";
    EXPECT_EQ(now.IncludeShortcuts, 1u) << "Cancel applied a change";
    EXPECT_EQ(now.StatusBarFitting, 0u) << "Cancel applied a change";
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, SettingsKey)) << "Cancel wrote the settings";
}

// Follows one confirmation through its three results: the settings in memory, the registry, and
// what a newly opened dialog shows.
TEST_F(OptionsDialog, ConfirmedChangesAreAppliedSavedAndAskForARestart)
{
    ASSERT_NE(Open(KnownSettings()), nullptr);
    ClickControl(dialog, OptionsIncludeShortcuts);
    ClickControl(dialog, OptionsHiddenFolders);
    ClickControl(dialog, OptionsUseExtensions);
    // Without an enabled list the typed characters would reach some other control, so the test
    // ends here.
    ASSERT_TRUE(WaitFor([&] { return IsWindowEnabled(Item(OptionsExtensionList)) != 0; }, UiTimeoutMs));
    // Typed with wildcards and a semicolon on purpose. Confirming must bring it into the stored
    // form: "*.txt;*.doc" becomes "txt, doc".
    ReplaceExtensionText("*.txt;*.doc");
    EXPECT_EQ(TextOf(Item(OptionsExtensionList)), "*.txt;*.doc");

    DragThumbTo(-20);
    EXPECT_TRUE(WaitFor([&] { return SliderPosition() == 0; }, UiTimeoutMs)) << "slider at " << SliderPosition();
    EXPECT_EQ(TextOf(Item(OptionsDelayLabel)), "0 seconds");

    // The new delay, 0 after 500, is what calls for the question here. The Snugbar box was not
    // touched.
    PromptSeen prompt = Close(IDOK);
    EXPECT_TRUE(prompt.shown) << "a new delay proposed no restart";
    EXPECT_TRUE(IsRestartText(prompt.text)) << "prompt said: " << prompt.text;
    EXPECT_TRUE(prompt.answered) << "the prompt could not be answered No";

    const SettingsRecord& now = Settings();
    EXPECT_EQ(now.IncludeShortcuts, 0u);
    EXPECT_EQ(now.HiddenFolders, 0u);
    // The parent and association boxes were not clicked, so they keep the 1 of KnownSettings.
    EXPECT_EQ(now.IncludeParent, 1u);
    EXPECT_EQ(now.AssociateWithFiles, 1u);
    EXPECT_EQ(now.UseExtensions, 1u);
    EXPECT_STREQ(now.ExtensionList, "txt, doc");
    EXPECT_EQ(now.AllFiles, 0u);
    EXPECT_EQ(now.MenuShowDelay, 0);
    EXPECT_EQ(now.StatusBarFitting, 0u);

    // Each flag is stored as a four-byte binary value, so the type and size are checked along with
    // the number.
    struct Flag { const char* name; DWORD value; } flags[] = {
        { IncludeShortcutsValue, 0 }, { HiddenFoldersValue, 0 }, { IncludeParentValue, 1 },
        { AssociateWithFilesValue, 1 }, { UseExtensionsValue, 1 },
    };
    for (const Flag& flag : flags) {
        DWORD value = 0, type = 0, size = 0;
        // The result of the read matters: `value` starts at 0, so for the flags expected to be 0
        // the number alone could not show that anything was stored.
        EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, SettingsKey, flag.name, value, type, size)) << flag.name;
        EXPECT_EQ(value, flag.value) << flag.name;
        EXPECT_EQ(type, DWORD(REG_BINARY)) << flag.name;
        EXPECT_EQ(size, 4u) << flag.name;
    }
    std::string text;
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, SettingsKey, ExtensionListValue, text));
    EXPECT_EQ(text, "txt, doc");
    // The delay goes to the desktop settings as decimal text, apart from the binary flags under
    // the settings key.
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, text));
    EXPECT_EQ(text, "0");
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, AllFilesHandlerKey));
    // Snugbar stayed off, so nothing may be registered to run at logon.
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, RunKey, SnugbarValue, text)) << "logon entry " << text;

    // the next dialog shows the rewritten list
    ASSERT_NE(Open(Settings()), nullptr);
    // The dialog was opened with the settings the confirmation left behind, so this shows the
    // rewritten list and no longer the text typed before.
    EXPECT_EQ(TextOf(Item(OptionsExtensionList)), "txt, doc");
    EXPECT_TRUE(IsWindowEnabled(Item(OptionsExtensionList)));
    EXPECT_EQ(TextOf(Item(OptionsDelayLabel)), "0 seconds");
    Close(IDCANCEL);
}

// OK writes the settings even when nothing was changed; only the restart question depends on a
// difference.
TEST_F(OptionsDialog, ConfirmingWithoutChangesSavesEverythingAndAsksNothing)
{
    ASSERT_NE(Open(KnownSettings()), nullptr);
    PromptSeen prompt = Close(IDOK);
    EXPECT_FALSE(prompt.shown) << "an unchanged confirmation proposed a restart: " << prompt.text;
    const char* flags[] = { IncludeShortcutsValue, HiddenFoldersValue, IncludeParentValue, AssociateWithFilesValue,
                            UseExtensionsValue };
    for (const char* name : flags) {
        DWORD value = 0, type = 0, size = 0;
        EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, SettingsKey, name, value, type, size)) << name << " not saved";
        // Comparing through std::string compares the characters; two plain pointers would compare
        // addresses. The extension flag is 0 in KnownSettings and the other four are 1.
        EXPECT_EQ(value, name == std::string(UseExtensionsValue) ? 0u : 1u) << name;
    }
    std::string text;
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, SettingsKey, ExtensionListValue, text));
    EXPECT_EQ(text, "exe, com, bat");
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, text));
    EXPECT_EQ(text, "500");
    EXPECT_EQ(Settings().MenuShowDelay, 500);
}

// A user without the right to change the classes root: the handler key for
// all files cannot be written, or cannot be deleted. The dialog says so, and
// the box whose change did not take effect keeps its stored value; the other
// changes are saved.
TEST_F(OptionsDialog, AHandlerKeyThatCannotChangeIsToldAndTheChoiceKept)
{
    // The parent of the handler key. The path below it lies one level under the handler key, so
    // creating that path creates the handler key as well.
    constexpr char HandlersPath[] = "*\\shellex\\ContextMenuHandlers";
    constexpr char HeldPath[] = "*\\shellex\\ContextMenuHandlers\\Treelace\\Held";
    // One way for the registry to refuse. The loop body is the same for each case; the case
    // supplies the box to click and the setting and registry value that belong to it.
    struct Case {
        const char* refusal;
        int box;
        // A pointer to member lets the loop set and check a different setting in each case.
        uint32_t SettingsRecord::*field;
        const char* value;
        // Both the value the dialog starts from and the one expected afterwards, since the refused
        // change must leave it as it was.
        uint32_t stored;
        bool keyInPlace;   // the key before, and after the refusal
    } cases[] = {
        // a volatile parent takes no lasting subkey, as a key without rights takes none
        { "associating: the key cannot be written", OptionsAssociateWithFiles, &SettingsRecord::AssociateWithFiles,
          AssociateWithFilesValue, 0, false },
        // a key with a subkey cannot be deleted, as a key without rights cannot be
        { "no longer associating: the key cannot be deleted", OptionsAssociateWithFiles,
          &SettingsRecord::AssociateWithFiles, AssociateWithFilesValue, 1, true },
        { "no parent folder: the key cannot be deleted", OptionsIncludeParent, &SettingsRecord::IncludeParent,
          IncludeParentValue, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        // the key earlier confirmations made goes, and with it its parent unless it holds other handlers
        DeleteRegistryTree(HKEY_CLASSES_ROOT, AllFilesHandlerKey);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, HandlersPath);
        // The first case needs a parent it creates itself. RegCreateKeyExA opens a key that exists
        // and ignores the volatile option, so a lasting parent would accept the handler key and
        // nothing would be refused.
        ASSERT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, HandlersPath)) << "the prefix has other handlers for all files";
        HKEY blocker = nullptr;
        // Creating the deeper path makes the handler key with a subkey in it, which RegDeleteKey
        // refuses to delete. The other branch makes the parent alone, so the handler key is
        // missing and cannot be added.
        if (c.keyInPlace)
            RegCreateKeyExA(HKEY_CLASSES_ROOT, HeldPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &blocker, nullptr);
        else
            RegCreateKeyExA(HKEY_CLASSES_ROOT, HandlersPath, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &blocker, nullptr);
        ASSERT_NE(blocker, nullptr);
        // Only the handle goes. The keys stay in place and do the blocking while the dialog runs.
        RegCloseKey(blocker);

        SettingsRecord stored = KnownSettings();
        // The member access binds tighter than `.*`, so this is stored.*(c.field).
        stored.*c.field = c.stored;
        ASSERT_NE(Open(stored), nullptr);
        ClickControl(dialog, c.box);
        ClickControl(dialog, OptionsHiddenFolders);
        // One click inverts the box: a stored 0 must now show checked, a stored 1 cleared.
        // Confirming before that would test no change at all.
        ASSERT_TRUE(WaitFor([&] { return IsChecked(dialog, c.box) != (c.stored != 0); }, UiTimeoutMs));
        PromptSeen prompt = Close(IDOK);
        EXPECT_TRUE(prompt.shown) << "the user was not told";
        // This is the message about the refused handler key. None of the three cases changes the
        // delay or Snugbar, so no restart question is due.
        EXPECT_EQ(prompt.text, LibraryString(AllFilesHandlerRefusedString));
        EXPECT_TRUE(prompt.answered);

        EXPECT_EQ(Settings().*c.field, c.stored) << "the choice that did not take effect was applied";
        DWORD value = 0, type = 0, size = 0;
        EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, SettingsKey, c.value, value, type, size));
        EXPECT_EQ(value, c.stored) << "the choice that did not take effect was saved";
        EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, SettingsKey, HiddenFoldersValue, value, type, size));
        EXPECT_EQ(value, 0u) << "the other change was not saved";
        // Neither half a key nor a lost one may remain: the handler key is there afterwards
        // exactly when it was there before.
        EXPECT_EQ(RegistryKeyExists(HKEY_CLASSES_ROOT, AllFilesHandlerKey), c.keyInPlace);

        // Takes the blocking keys away with their parent, so the next case starts clean. The whole
        // tree may go because the check at the top of the loop found no handlers of others.
        DeleteRegistryTree(HKEY_CLASSES_ROOT, HandlersPath);
        worker.Reset();
    }
}

// Snugbar runs after the restart only through its logon entry: a choice the
// locked key did not take is neither applied nor followed by the restart
// question, and the user is told; the other changes are saved.
TEST_F(OptionsDialog, ASnugbarChoiceTheRunKeyRefusesIsReportedAndNotApplied)
{
    // a Run key the user may read but not change, as an administrator's lock makes it
    ReadOnlyRegistry locked(RunKey);
    // If the lock were not in place, the write would succeed and the checks below would fail for
    // the wrong reason.
    ASSERT_TRUE(locked.Installed()) << "the registry calls could not be taken over";
    ASSERT_NE(Open(KnownSettings()), nullptr);
    ClickControl(dialog, OptionsStatusBarFitting);
    // A second, unrelated change shows that one refused write does not keep the rest from being
    // saved.
    ClickControl(dialog, OptionsHiddenFolders);
    ASSERT_TRUE(WaitFor([&] { return IsChecked(dialog, OptionsStatusBarFitting); }, UiTimeoutMs));
    PromptSeen prompt = Close(IDOK);
    // Shows that the dialog really tried the Run key, so the message is the answer to a refused
    // call.
    EXPECT_GT(locked.Refusals(), 0) << "the Run key was never asked for";
    EXPECT_TRUE(prompt.shown) << "the user was not told";
    EXPECT_EQ(prompt.text, LibraryString(LogonEntryRefusedString));
    EXPECT_TRUE(prompt.answered);
    EXPECT_EQ(Settings().StatusBarFitting, 0u) << "the choice that did not take effect was applied";
    std::string text;
    EXPECT_FALSE(ReadRegistryString(HKEY_CURRENT_USER, RunKey, SnugbarValue, text));
    // Starts at 1, the opposite of the expected 0, so the 0 below has to come from the registry.
    DWORD value = 1, type = 0, size = 0;
    EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, SettingsKey, HiddenFoldersValue, value, type, size));
    EXPECT_EQ(value, 0u) << "the other change was not saved";
}

// The system reads the submenu delay at the next logon from the desktop
// settings: a delay the locked key did not take is neither applied nor
// followed by the restart question.
TEST_F(OptionsDialog, ADelayTheDesktopSettingsRefuseIsReportedAndNotApplied)
{
    // Taken before the lock, as the user may or may not have a delay of their own. If there is
    // none, both this string and the one read afterwards stay empty and the comparison still
    // holds.
    std::string stored;
    bool wasStored = ReadRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, stored);
    ReadOnlyRegistry locked(DesktopKey);
    ASSERT_TRUE(locked.Installed()) << "the registry calls could not be taken over";
    ASSERT_NE(Open(KnownSettings()), nullptr);
    ClickControl(dialog, OptionsHiddenFolders);
    // Moves the delay from 500 to 0, the change the locked key has to refuse.
    DragThumbTo(-20);
    ASSERT_TRUE(WaitFor([&] { return SliderPosition() == 0; }, UiTimeoutMs)) << "slider at " << SliderPosition();
    PromptSeen prompt = Close(IDOK);
    EXPECT_GT(locked.Refusals(), 0) << "the desktop settings were never asked for";
    EXPECT_TRUE(prompt.shown) << "the user was not told";
    EXPECT_EQ(prompt.text, LibraryString(MenuShowDelayRefusedString));
    EXPECT_TRUE(prompt.answered);
    EXPECT_EQ(Settings().MenuShowDelay, 500) << "the delay that did not take effect was applied";
    std::string text;
    // The desktop key must look as it did before the test: still without the value if it had none,
    // otherwise with the same text.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, text), wasStored);
    EXPECT_EQ(text, stored) << "the locked delay changed";
    DWORD value = 1, type = 0, size = 0;
    EXPECT_TRUE(ReadRegistryBinary(HKEY_CURRENT_USER, SettingsKey, HiddenFoldersValue, value, type, size));
    EXPECT_EQ(value, 0u) << "the other change was not saved";
}

struct RestartCase {
    // Serves as the trace text and also selects the action in the loop. The last branch takes
    // whatever the others did not match, so a new case needs a branch of its own.
    const char* change;
    bool restart;
};

TEST_F(OptionsDialog, OnlyTheDelayAndSnugbarAskForARestart)
{
    // The order matters for the checks after the loop. The first case makes a logon entry that the
    // later saves must remove, and the last one leaves a delay of 501 behind.
    const RestartCase cases[] = {
        { "Snugbar switched on", true },
        { "slider moved and back", false },
        { "parent folder switched off", false },
        { "slider moved by one", true },
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.change);
        // The previous case confirmed its change. Without this reset the next one would be
        // compared with those settings, and the restart answer would depend on the order.
        ReplaceSettings(KnownSettings());
        ASSERT_NE(Open(KnownSettings()), nullptr);
        std::string change = c.change;
        if (change == "Snugbar switched on") {
            ClickControl(dialog, OptionsStatusBarFitting);
        } else if (change == "slider moved and back") {
            // One arrow key is one position: 500, 501, and 500 again. The question depends on the
            // value at OK against the stored one, so a slider that moved and came back asks
            // nothing.
            FocusSlider();
            PressKey(VK_RIGHT);
            EXPECT_TRUE(WaitFor([&] { return SliderPosition() == 501; }, UiTimeoutMs)) << SliderPosition();
            PressKey(VK_LEFT);
            EXPECT_TRUE(WaitFor([&] { return SliderPosition() == 500; }, UiTimeoutMs)) << SliderPosition();
        } else if (change == "parent folder switched off") {
            ClickControl(dialog, OptionsIncludeParent);
        } else {
            FocusSlider();
            PressKey(VK_RIGHT);
            EXPECT_TRUE(WaitFor([&] { return SliderPosition() == 501; }, UiTimeoutMs)) << SliderPosition();
        }
        PromptSeen prompt = Close(IDOK);
        EXPECT_EQ(prompt.shown, c.restart) << "prompt: " << prompt.text;
        if (prompt.shown) {
            EXPECT_TRUE(IsRestartText(prompt.text)) << "prompt said: " << prompt.text;
            EXPECT_TRUE(prompt.answered);
        }
    }
    std::string text;
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, text));
    // The last case saved 501; the two cases before it had each saved 500.
    EXPECT_EQ(text, "501");
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, RunKey, SnugbarValue, text) == false)
        << "the logon entry of the first case outlived later saves: " << text;
}

// A stored delay may lie outside the slider's range. The dialog shows the nearest end, and OK
// stores what is shown.
TEST_F(OptionsDialog, ADelayOutsideTheSliderIsClampedAndSaved)
{
    // 2000 lies above the maximum and becomes 1000; -300 lies below the minimum and becomes 0. The
    // label is made from the clamped value.
    struct Case { int stored, shown; const char* label; } cases[] = {
        { 2000, 1000, "1 second" },
        { -300, 0, "0 seconds" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SettingsRecord settings = KnownSettings();
        settings.MenuShowDelay = c.stored;
        ASSERT_NE(Open(settings), nullptr);
        EXPECT_EQ(SliderPosition(), c.shown);
        EXPECT_EQ(TextOf(Item(OptionsDelayLabel)), c.label);
        PromptSeen prompt = Close(IDOK);
        // The user touched nothing, but the slider's 1000 differs from the stored 2000, and that
        // difference is what counts.
        EXPECT_TRUE(prompt.shown) << "the clamped delay counts as a change";
        EXPECT_EQ(Settings().MenuShowDelay, c.shown);
        std::string text;
        EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, text));
        EXPECT_EQ(text, std::to_string(c.shown));
    }
}

TEST_F(OptionsDialog, TheLabelFollowsTheSlider)
{
    ASSERT_NE(Open(KnownSettings()), nullptr);
    FocusSlider();
    // Each key needs room to move from where the one before it stopped: End goes to 1000, Page Up
    // comes back down, Home goes to 0, Page Down goes up again and Right adds one. Page Up
    // directly after Home would have nowhere to go, and the step would fail.
    struct Step { BYTE key; const char* name; } steps[] = {
        { VK_END, "End" }, { VK_PRIOR, "Page Up" }, { VK_HOME, "Home" }, { VK_NEXT, "Page Down" }, { VK_RIGHT, "Right" },
    };
    for (const Step& step : steps) {
        int before = SliderPosition();
        PressKey(step.key);
        EXPECT_TRUE(WaitFor([&] { return SliderPosition() != before; }, UiTimeoutMs)) << step.name << " did not move the slider";
        // Read once after the move has been seen. Each step presses a single key, so the position
        // holds still while the label is compared with it.
        int position = SliderPosition();
        std::string seen;
        // The assignment inside the condition keeps the last text polled, so a failure reports
        // what the label really read.
        EXPECT_TRUE(WaitFor([&] { return (seen = TextOf(Item(OptionsDelayLabel))) == LabelFor(position); }, UiTimeoutMs))
            << step.name << ": at " << position << " the label reads " << seen << " expected " << LabelFor(position);
    }
    EXPECT_EQ(TextOf(Item(OptionsDelayLabel)), LabelFor(SliderPosition()));
    Close(IDCANCEL);
}

#if defined(__i386__)
// The x87 unit computes at the precision its thread chose: extended on this
// program's main thread, double on threads the system starts. The label must
// not depend on it.
TEST(DelayLabelPrecision, SameTextAtEveryPrecisionOfTheFloatingPointUnit)
{
    const unsigned precisions[] = { _PC_24, _PC_53, _PC_64 };
    // With a mask of 0 this changes nothing and returns the current control word.
    unsigned original = _controlfp(0, 0);
    for (unsigned precision : precisions) {
        // The mask limits the change to the precision bits; rounding and exception settings stay
        // as they were.
        _controlfp(precision, _MCW_PC);
        EXPECT_EQ(LabelFor(1000), "1 second") << "precision " << std::hex << precision;
        // 0.95 has no exact binary form and lies halfway between 0.9 and 1.0 for a label with one
        // decimal, so a small difference in precision could tip it. The rounded result must also
        // take the singular and drop the ".0".
        EXPECT_EQ(LabelFor(950), "1 second") << "precision " << std::hex << precision;
        EXPECT_EQ(LabelFor(300), "0.3 seconds") << "precision " << std::hex << precision;
        EXPECT_EQ(LabelFor(0), "0 seconds") << "precision " << std::hex << precision;
    }
    // The control word belongs to the thread, so the tests that follow on it would otherwise run
    // at the last precision set here.
    _controlfp(original, _MCW_PC);
}
#endif

// "#32770" is the window class of every standard dialog, message boxes included. The Include
// Shortcuts control tells an options dialog from a restart question on the same thread.
int OptionsDialogsOf(DWORD threadId)
{
    int count = 0;
    for (HWND window : ThreadWindows(threadId, "#32770"))
        if (GetDlgItem(window, OptionsIncludeShortcuts))
            ++count;
    return count;
}

// A second worker must find the open dialog, bring it to the front and end without making one of
// its own.
TEST_F(OptionsDialog, ASecondRequestBringsTheOpenDialogForward)
{
    ASSERT_NE(Open(KnownSettings()), nullptr);
    // another window of the user's takes the foreground
    HWND other = CreateWindowExA(0, "Static", "other", WS_POPUP | WS_VISIBLE | WS_BORDER, 600, 500, 200, 100,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    SetForegroundWindow(other);
    // The dialog has to be behind another window first; if it were still in front, the check below
    // would pass without the second request doing anything.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }, UiTimeoutMs));

    Worker second;
    second.Start();
    EXPECT_TRUE(second.Finished()) << "the second request did not end";
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog; }, UiTimeoutMs))
        << "the open dialog was not brought forward";
    EXPECT_EQ(OptionsDialogsOf(second.id), 0);
    EXPECT_EQ(OptionsDialogsOf(worker.id), 1);
    // A window can be destroyed only by the thread that created it, which is this one. It goes
    // before Close so that it no longer competes for the foreground.
    DestroyWindow(other);
    Close(IDCANCEL);
}

// The restart question may stay unanswered for long; a click on the Treelace
// entry meanwhile opens the options again.
TEST_F(OptionsDialog, APendingRestartQuestionDoesNotBlockTheOptions)
{
    ASSERT_NE(Open(KnownSettings()), nullptr);
    DragThumbTo(-20);
    ASSERT_TRUE(WaitFor([&] { return SliderPosition() == 0; }, UiTimeoutMs)) << "slider at " << SliderPosition();
    // Clicked directly because Close would also answer the restart question, and this test needs
    // it left open.
    ClickControl(dialog, IDOK);
    // The options window is gone before the question is awaited. The first worker stays alive with
    // the question while the second one starts.
    ASSERT_TRUE(WaitForGone(dialog));
    ASSERT_TRUE(WaitFor([&] { return RestartPrompt(worker.id) != nullptr; }, UiTimeoutMs)) << "no restart question";

    Worker second;
    second.Start();
    HWND reopened = WaitForDialog(second.id, "Treelace", OptionsIncludeShortcuts);
    EXPECT_NE(reopened, nullptr) << "the pending restart question kept the options from opening";
    // Posting returns at once and needs neither the pointer nor the foreground, which the pending
    // question may hold. The dialog takes the message as a click on Cancel.
    if (reopened)
        PostMessageA(reopened, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(second.Finished()) << "the second options worker did not end";

    // The question is answered only after the second dialog has come and gone, so both were open
    // side by side.
    PromptSeen prompt = AnswerRestartPrompt(worker.id);
    EXPECT_TRUE(prompt.answered) << "the restart question could not be answered No";
    EXPECT_TRUE(worker.Finished());
}

// Starts two workers with nothing between them, so either may win. The test accepts both outcomes
// and asks for exactly one dialog.
TEST_F(OptionsDialog, TwoRequestsAtOnceMakeOneDialog)
{
    // This test starts its workers itself instead of through Open, so it must place the pointer,
    // on which the dialog centres itself.
    MovePointer(DialogPointer);
    Worker other;
    worker.Start();
    other.Start();
    // Counts over both threads, so the result stays right after the two workers are exchanged
    // below.
    auto dialogs = [&] { return OptionsDialogsOf(worker.id) + OptionsDialogsOf(other.id); };
    ASSERT_TRUE(WaitFor([&] { return dialogs() > 0; }, UiTimeoutMs)) << "no dialog appeared";
    // whichever thread won shows the dialog; the other one ends
    if (OptionsDialogsOf(other.id)) {
        // The fixture's `worker` must be the one with the dialog, as Close works with it. Thread
        // and id move together, since an id paired with the other thread would watch the wrong
        // one.
        std::swap(worker.thread, other.thread);
        std::swap(worker.id, other.id);
    }
    EXPECT_TRUE(other.Finished()) << "the request that lost did not end";
    // A second dialog might come up late. The pause gives it time to appear before the count.
    Sleep(300);
    EXPECT_EQ(dialogs(), 1);
    // Open fills this member in the other tests. It must be set here before Close can use it.
    dialog = DialogOfThread(worker.id, "Treelace", OptionsIncludeShortcuts);
    ASSERT_NE(dialog, nullptr);
    WaitFor([&] { return GetForegroundWindow() == dialog; }, UiTimeoutMs);
    Close(IDCANCEL);
}

} // namespace
