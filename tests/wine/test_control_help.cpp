// Help on the options dialog's controls: the tooltips of their title lines,
// and the help popup that F1 or the caption's help button opens for the
// control under the pointer, with its placement and the way it closes.
#include "settings/settings_resources.h"
#include "options_dialog_driver.h"

#include "base/module_state.h"
#include "settings/control_help.h"
#include "settings/dpi_scale.h"
#include "settings/help_popup_placement.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace options_test;

namespace {

// The expected help of one control. The id is both the control's id and the id of its string in
// the library. The string holds the title, a line break and then the body lines.
struct HelpText {
    int id;
    const char* title;
    std::vector<const char*> body;
};

// Ids 1 and 2 are IDOK and IDCANCEL. The About button has a string too but no row here, so the
// tests treat it separately. The body lines are split exactly where the library's strings break,
// because StringsHoldATitleLineAndTheBody compares the whole text.
const HelpText HelpTexts[] = {
    { 1, "Save changes", { "Press this button to confirm the changes and hide", "Treelace options dialog." } },
    { 2, "Cancel changes", { "Press this button to cancel your changes." } },
    { OptionsIncludeParent, "Include upper directory",
      { "Select this option if you want to include a menu item",
        "for the parent directory of a folder/file. It will only",
        "appear if the upper directory exists and is not yet",
        "displayed by any other level of the folder structure." } },
    { OptionsIncludeShortcuts, "Examine Shortcuts", { "Select this option if you want to include", "Shortcuts in the Treelace menus." } },
    { OptionsAssociateWithFiles, "Add Treelace to context menu of files",
      { "Select this option if you want to add the Treelace",
        "item to the context menus of folders and files. Only",
        "works with \"Include parent folder\" option enabled." } },
    { OptionsDelaySlider, "Menu speed",
      { "Use the slider to adjust the delay time of submenus",
        "(0 seconds recommended for fastest speed). Older",
        "versions of the MS IntelliMouse Driver may prevent",
        "this option from working. In this case, please down-",
        "load the latest version of the IntelliPoint software",
        "from the Microsoft website." } },
    { OptionsExtensionList, "File extension filter",
      { "All files with an extension included in this list are displayed",
        "in the Treelace menus. Use * for all files." } },
    { OptionsUseExtensions, "Apply filter", { "Check this option if you want to enable the file", "extension filter." } },
    { OptionsHiddenFolders, "Include hidden folders and files",
      { "Select this option if you want to include hidden", "folders and files in the Treelace menus." } },
    { OptionsStatusBarFitting, "Enable Snugbar",
      { "Check this option if you want to activate Snugbar.",
        "This system extension resizes the items in all status",
        "bars of the Explorer, so that the given space is used",
        "optimally. This option only works with Windows 98 or",
        "the Desktop enhancements of Internet Explorer 4." } },
};

// Puts a line break between the lines but not before the first or after the last: "a" and "b"
// become "a\nb".
std::string Joined(const std::vector<const char*>& lines)
{
    std::string text;
    for (const char* line : lines)
        text += (text.empty() ? "" : "\n") + std::string(line);
    return text;
}

// Everything after the first line break, which is the part the popup shows. "Title\nOne\nTwo"
// gives "One\nTwo"; a string without a line break gives an empty body.
std::string BodyOf(int id)
{
    std::string text = LibraryString(id);
    size_t lineEnd = text.find('\n');
    return lineEnd == std::string::npos ? std::string() : text.substr(lineEnd + 1);
}

// The popup's size for `body`, measured as it measures itself: its font and
// padding are given at 96 dpi and grow with the screen's DPI.
SIZE PopupSizeFor(const std::string& body)
{
    HDC screen = GetDC(nullptr);
    HFONT font = CreateFontA(ScaleToDpi(15, SystemDpi), 0, 0, 0, 0, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
    HGDIOBJ previous = SelectObject(screen, font);
    RECT text = {};
    // DT_CALCRECT draws nothing and only extends the rectangle. It starts at 0,0, so its right and
    // bottom are the width and height of the text.
    DrawTextA(screen, body.c_str(), -1, &text, DT_CALCRECT | DT_EXPANDTABS);
    // The font must be out of the device context before it is deleted.
    SelectObject(screen, previous);
    DeleteObject(font);
    ReleaseDC(nullptr, screen);
    return { text.right + 2 * ScaleToDpi(HelpPopupPaddingX, SystemDpi),
             text.bottom + 2 * ScaleToDpi(HelpPopupPaddingY, SystemDpi) };
}

// The primary monitor's screen without the taskbar, in screen coordinates.
RECT WorkArea()
{
    RECT work;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// Messages the dialog's thread takes from its queue, as a hook sees them.
std::mutex SeenLock;
// The hook fills this on the dialog's thread while the test reads it on its own, so every access
// holds SeenLock. Entries stay until ForgetMessages, even from one test to the next.
std::vector<std::pair<UINT, HWND>> SeenMessages;

LRESULT CALLBACK RecordMessage(int code, WPARAM removal, LPARAM lParam)
{
    auto* message = reinterpret_cast<const MSG*>(lParam);
    // A message that is only peeked at stays in the queue and comes by again, so counting just the
    // removals records it once.
    if (code == HC_ACTION && removal == PM_REMOVE) {
        std::lock_guard<std::mutex> hold(SeenLock);
        SeenMessages.emplace_back(message->message, message->hwnd);
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

// True when the dialog's thread took this message from its queue for exactly this window. It does
// not tell what the window then did with it; the tests check that by the state of the controls.
bool WasDelivered(UINT message, HWND window)
{
    std::lock_guard<std::mutex> hold(SeenLock);
    for (const auto& seen : SeenMessages)
        if (seen.first == message && seen.second == window)
            return true;
    return false;
}

// Opens the dialog through the base class, on a worker thread, and adds a hook that records the
// messages this thread takes. The helpers below drive the pointer and keyboard from the test's
// thread and poll for the popup the dialog's thread creates.
class ControlHelp : public OptionsDialogSession {
protected:
    void SetUp() override
    {
        OptionsDialogSession::SetUp();
        SettingsRecord settings = KnownSettings();
        settings.UseExtensions = 1;
        ASSERT_NE(Open(settings), nullptr) << "no options dialog appeared";
        // The hook needs the id of the dialog's thread, so it comes after Open. No module is given
        // because the procedure and the thread both belong to this process.
        hook = SetWindowsHookExA(WH_GETMESSAGE, RecordMessage, nullptr, worker.id);
    }

    void TearDown() override
    {
        if (hook)
            UnhookWindowsHookEx(hook);
        // A test can end with its popup still open, either after a failed ASSERT or because it
        // never closes it, as the WM_HELP test does. The key is posted straight to the popup, so
        // it needs no keyboard focus, and it goes before the base class ends the session.
        if (HWND popup = Popup())
            PostMessageA(popup, WM_KEYDOWN, VK_ESCAPE, 0);
        OptionsDialogSession::TearDown();
    }

    // Looks the popup up by its window class among the windows of the dialog's thread, afresh at
    // each call; null when there is none.
    HWND Popup() const
    {
        std::vector<HWND> popups = ThreadWindows(worker.id, HelpPopupClass);
        return popups.empty() ? nullptr : popups.front();
    }

    // For a popup that was asked for by something other than HelpAt. Null when none appears within
    // UiTimeoutMs.
    HWND WaitForPopup() const
    {
        HWND popup = nullptr;
        WaitFor([&] { return (popup = Popup()) != nullptr; }, UiTimeoutMs);
        return popup;
    }

    // F1 with the pointer at `at`; the popup, or null when none comes.
    HWND HelpAt(POINT at, DWORD waitMs = UiTimeoutMs)
    {
        // The pointer must be in place before the key, because F1 explains the control under the
        // pointer and not the focused one.
        MovePointer(at);
        PressKey(VK_F1);
        HWND popup = nullptr;
        WaitFor([&] { return (popup = Popup()) != nullptr; }, waitMs);
        return popup;
    }

    // Call this just before the input whose delivery is to be checked, or WasDelivered may find an
    // older message.
    void ForgetMessages()
    {
        std::lock_guard<std::mutex> hold(SeenLock);
        SeenMessages.clear();
    }

    // A point on the "Options" group box's frame, above the first check box.
    POINT OnOptionsGroupBox() const
    {
        // The point is taken from the check box, because the frame runs a little above it: a box
        // with its corner at 100,200 gives 120,194.
        RECT shortcuts;
        GetWindowRect(Item(OptionsIncludeShortcuts), &shortcuts);
        return { shortcuts.left + 20, shortcuts.top - 6 };
    }

    HHOOK hook = nullptr;
};

TEST_F(ControlHelp, StringsHoldATitleLineAndTheBody)
{
    for (const HelpText& help : HelpTexts)
        EXPECT_EQ(LibraryString(help.id), help.title + std::string("\n") + Joined(help.body)) << "string " << help.id;
    // The About button's text is not compared word for word, only its form: a title line, a line
    // break and at least one character after it. For "Ab\nc" the break is at 2 and the size is 4,
    // which is greater than 3.
    std::string about = LibraryString(OptionsAboutButton);
    EXPECT_NE(about.find('\n'), std::string::npos) << "the About button's string has no body: " << about;
    EXPECT_GT(about.size(), about.find('\n') + 1) << "the About button's string has an empty body: " << about;
    // Controls without help have no string at all. The tests further down expect neither a tooltip
    // nor a popup for such labels.
    for (int id : { VersionHeaderLabel, SecondHeaderLabel, OptionsDelayLabel, NoControlId })
        EXPECT_EQ(LibraryString(id), "") << "a string for control " << id;
}

TEST_F(ControlHelp, EveryControlWithAStringHasATooltipOfItsTitle)
{
    HWND tooltip = OptionsTooltip;
    ASSERT_NE(tooltip, nullptr);
    // GetParent gives the owner only for a window with the popup style, so the owner is asked for
    // directly when it returns null.
    EXPECT_EQ(GetParent(tooltip) ? GetParent(tooltip) : GetWindow(tooltip, GW_OWNER), dialog);
    EXPECT_TRUE(GetWindowLongPtrA(tooltip, GWL_STYLE) & TTS_ALWAYSTIP);
    int count = int(SendMessageA(tooltip, TTM_GETTOOLCOUNT, 0, 0));
    // Ten rows in the table and the About button make eleven tools.
    EXPECT_EQ(count, int(std::size(HelpTexts)) + 1) << "one tool for each string, the About button's included";
    std::vector<int> seen;
    for (int i = 0; i < count; ++i) {
        char text[80] = "";
        TOOLINFOA tool = {};
        // The size of the structure's first layout, which leaves out the members added later.
        tool.cbSize = TTTOOLINFOA_V1_SIZE;
        // The tooltip copies the tool's text into this buffer, so it must be set before each
        // request.
        tool.lpszText = text;
        ASSERT_TRUE(SendMessageA(tooltip, TTM_ENUMTOOLSA, i, reinterpret_cast<LPARAM>(&tool))) << "tool " << i;
        // With TTF_IDISHWND, checked below, uId holds the control's window handle and not a
        // number.
        HWND control = reinterpret_cast<HWND>(tool.uId);
        int id = GetDlgCtrlID(control);
        seen.push_back(id);
        EXPECT_EQ(tool.hwnd, dialog) << "tool of " << id;
        // TTF_SUBCLASS lets the tooltip watch the control's mouse messages by itself, so the
        // dialog does not have to relay them.
        EXPECT_EQ(tool.uFlags & (TTF_IDISHWND | TTF_SUBCLASS), UINT(TTF_IDISHWND | TTF_SUBCLASS)) << "tool of " << id;
        std::string expected = LibraryString(id);
        // Only the title line belongs in the tooltip. Without a line break, find returns npos and
        // substr keeps the whole string.
        expected = expected.substr(0, expected.find('\n'));
        EXPECT_EQ(text, expected) << "tool of " << id;
    }
    // The count alone would let a control listed twice hide one that is missing, so each id is
    // looked for as well.
    for (const HelpText& help : HelpTexts)
        EXPECT_NE(std::find(seen.begin(), seen.end(), help.id), seen.end()) << "no tool for " << help.id;
}

TEST_F(ControlHelp, RestingOnAControlShowsItsTitle)
{
    HWND tooltip = OptionsTooltip;
    MovePointer(CentreOf(Item(IDOK)));
    ASSERT_TRUE(WaitFor([&] { return IsWindowVisible(tooltip) != 0; }, UiTimeoutMs)) << "no tooltip over OK";
    EXPECT_EQ(TextOf(tooltip), "Save changes");
    ScreenshotOfThread(worker.id, "options-tooltip");

    // the group box and the delay label have no string, so no tooltip
    for (POINT at : { OnOptionsGroupBox(), CentreOf(Item(OptionsDelayLabel)) }) {
        MovePointer(at);
        // The tooltip of the previous control has to go first, or the check after the pause could
        // see the old one.
        EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(tooltip); }, UiTimeoutMs)) << "the tooltip stayed";
        // A tooltip appears only after the pointer has rested for a while, so the test waits long
        // enough for a wrong one to show up.
        Sleep(1500);
        EXPECT_FALSE(IsWindowVisible(tooltip)) << "a tooltip \"" << TextOf(tooltip) << "\" at " << at.x << "," << at.y;
    }
}

TEST_F(ControlHelp, F1ExplainsTheControlUnderThePointer)
{
    // the keyboard focus stays on the first check box; the pointer is on another
    ASSERT_EQ(FocusOfThread(worker.id), Item(OptionsIncludeShortcuts));
    // Focus and pointer are on different controls, so help for the focused one would show up as a
    // popup of the wrong size.
    POINT at = CentreOf(Item(OptionsHiddenFolders));
    HWND popup = HelpAt(at);
    ASSERT_NE(popup, nullptr) << "F1 showed no help";
    ScreenshotOfThread(worker.id, "help-popup");
    EXPECT_TRUE(GetWindowLongPtrA(popup, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), dialog);
    RECT frame;
    GetWindowRect(popup, &frame);
    // The popup's text is not read. Its size, compared with the measured body, tells which
    // control's help it shows.
    SIZE size = PopupSizeFor(BodyOf(OptionsHiddenFolders));
    EXPECT_EQ(frame.right - frame.left, size.cx) << "not the width of the hidden-files help";
    EXPECT_EQ(frame.bottom - frame.top, size.cy) << "not the height of the hidden-files help";
    // With room on all sides the popup is centred on the pointer and starts 20 pixels below it:
    // for a pointer at 300,200 and a width of 240, its corner is at 180,220.
    EXPECT_EQ(frame.left, at.x - size.cx / 2);
    EXPECT_EQ(frame.top, at.y + 20);

    // a key closes it and does nothing else: Esc does not close the dialog
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(WaitForGone(popup)) << "a key left the popup open";
    // Gives an Esc that was wrongly passed on the time to close the dialog before it is checked.
    Sleep(200);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the key reached the dialog";
}

TEST_F(ControlHelp, NoHelpWhereNoControlHasIt)
{
    RECT client;
    GetClientRect(dialog, &client);
    // Three pixels inside the bottom right corner of the client area, turned into screen
    // coordinates by the next call.
    POINT background = { client.right - 3, client.bottom - 3 };
    ClientToScreen(dialog, &background);
    struct Place { const char* what; POINT at; } places[] = {
        { "dialog background", background },
        { "header label", CentreOf(Item(VersionHeaderLabel)) },
        { "delay label", CentreOf(Item(OptionsDelayLabel)) },
        { "group box", OnOptionsGroupBox() },
    };
    for (const Place& place : places) {
        // No popup is expected, so the whole wait passes for each place; it is kept shorter than
        // UiTimeoutMs for that reason.
        HWND popup = HelpAt(place.at, 700);
        EXPECT_EQ(popup, nullptr) << "help over the " << place.what;
        // A popup that came by mistake is closed, or the next place would find it and fail as
        // well.
        if (popup) {
            PressKey(VK_ESCAPE);
            WaitForGone(popup);
        }
    }
}

// The caption's help button puts the system into help mode, where a click on
// a control sends it WM_HELP with the click's position. Wine offers neither
// the button nor the mode, so the test sends what the mode would.
TEST_F(ControlHelp, AHelpRequestFromAClickedControlExplainsIt)
{
    EXPECT_TRUE(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_CONTEXTHELP) << "no help button in the caption";
    HWND control = Item(OptionsStatusBarFitting);
    POINT at = CentreOf(control);
    // The pointer is put where the request says the click was, so both agree.
    MovePointer(at);
    HELPINFO help = {};
    help.cbSize = sizeof help;
    help.iContextType = HELPINFO_WINDOW;
    help.iCtrlId = OptionsStatusBarFitting;
    help.hItemHandle = control;
    help.MousePos = at;
    // The request goes to the control, as in help mode, and not to the dialog; a control's default
    // handling passes WM_HELP on to its parent.
    SendMessageA(control, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    HWND popup = WaitForPopup();
    ASSERT_NE(popup, nullptr) << "no help for a control clicked in help mode";
    RECT frame;
    GetWindowRect(popup, &frame);
    SIZE size = PopupSizeFor(BodyOf(OptionsStatusBarFitting));
    EXPECT_EQ(frame.right - frame.left, size.cx) << "not the Snugbar help";
    EXPECT_EQ(frame.bottom - frame.top, size.cy) << "not the Snugbar help";
}

TEST_F(ControlHelp, ThePopupStaysInsideTheWorkArea)
{
    const RECT work = WorkArea();
    // These positions are taken once, before the dialog moves. Each case computes its shift from
    // them, so the dialog must be back in its place when the next case starts.
    RECT frame, extensions, ok;
    GetWindowRect(dialog, &frame);
    GetWindowRect(Item(OptionsUseExtensions), &extensions);
    GetWindowRect(Item(IDOK), &ok);
    const int extensionsMiddle = (extensions.top + extensions.bottom) / 2;
    const int okMiddle = (ok.left + ok.right) / 2;

    enum Edge { Right, Left, Bottom };
    struct Case { const char* name; Edge edge; } cases[] = {
        { "near the right edge", Right }, { "near the left edge", Left }, { "near the bottom edge", Bottom },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // the dialog is moved so that a control lies across the edge, and help
        // is asked for on that control a few pixels inside the edge
        POINT shift = {}, at = {};
        switch (c.edge) {
        case Right:
            // With the work area ending at 1024 and the control starting at 400, the shift is 524.
            // The control then starts at 924 and crosses the edge, and help is asked for at 1021.
            // The height stays as it was, since the dialog moves only sideways.
            shift = { work.right - 100 - extensions.left, 0 };
            at = { work.right - 3, extensionsMiddle };
            break;
        case Left:
            // The mirror image: the control's right end comes to lie 100 pixels inside the left
            // edge, and help is asked for 3 pixels inside it.
            shift = { work.left + 100 - extensions.right, 0 };
            at = { work.left + 3, extensionsMiddle };
            break;
        case Bottom:
            // The OK button's top comes to lie 10 pixels above the bottom edge, so the point 3
            // pixels above that edge is meant to fall on the button.
            shift = { 0, work.bottom - 10 - ok.top };
            at = { okMiddle, work.bottom - 3 };
            break;
        }
        SetWindowPos(dialog, nullptr, frame.left + shift.x, frame.top + shift.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        HWND popup = HelpAt(at);
        ASSERT_NE(popup, nullptr) << "no help at " << at.x << "," << at.y;
        RECT placed;
        GetWindowRect(popup, &placed);
        SIZE size = { placed.right - placed.left, placed.bottom - placed.top };
        // Only the direction that would cross the edge is corrected, and just far enough for the
        // popup to touch it. The other keeps the usual rule: 20 pixels below the pointer, or
        // centred on it.
        switch (c.edge) {
        case Right:
            EXPECT_EQ(placed.right, work.right) << "left " << placed.left;
            EXPECT_EQ(placed.top, at.y + 20);
            break;
        case Left:
            EXPECT_EQ(placed.left, work.left);
            EXPECT_EQ(placed.top, at.y + 20);
            break;
        case Bottom:
            EXPECT_EQ(placed.bottom, work.bottom) << "top " << placed.top;
            EXPECT_EQ(placed.left, at.x - size.cx / 2);
            break;
        }
        PressKey(VK_ESCAPE);
        EXPECT_TRUE(WaitForGone(popup));
        // Back to the original position, on which the next case's shift is based.
        SetWindowPos(dialog, nullptr, frame.left, frame.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// A press outside the popup closes it; a left or right press is given again
// to the control under the pointer, so the click acts; a middle press is not.
TEST_F(ControlHelp, APressOutsideClosesThePopupAndReachesTheControlOnlyForLeftAndRight)
{
    // Delivered is the message the check box should or should not receive, and toggles tells
    // whether its state should change. The right button separates the two: its press arrives but
    // does not toggle the box.
    struct Case { const char* button; DWORD down, up; UINT delivered; bool toggles; } cases[] = {
        { "left", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, WM_LBUTTONDOWN, true },
        { "right", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, WM_RBUTTONDOWN, false },
        { "middle", MOUSEEVENTF_MIDDLEDOWN, MOUSEEVENTF_MIDDLEUP, WM_MBUTTONDOWN, false },
    };
    HWND target = Item(OptionsIncludeShortcuts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        HWND popup = HelpAt(CentreOf(Item(OptionsHiddenFolders)));
        ASSERT_NE(popup, nullptr);
        bool wasChecked = IsChecked(dialog, OptionsIncludeShortcuts);
        // Forgotten only after the popup is open, so that just the messages of the coming press
        // count.
        ForgetMessages();
        POINT at = CentreOf(target);
        MovePointer(at);
        SendButton(c.down, at);
        EXPECT_TRUE(WaitForGone(popup)) << "the press left the popup open";
        // Leaves time for the repeated press to reach the check box before the release follows;
        // the box toggles only on a full click.
        Sleep(100);
        SendButton(c.up, at);
        // The result of the wait is not used, as the next line judges the state. Where no change
        // is expected, 300 ms are given for a wrong one to happen.
        WaitFor([&] { return IsChecked(dialog, OptionsIncludeShortcuts) != wasChecked; }, c.toggles ? UiTimeoutMs : 300);
        EXPECT_EQ(IsChecked(dialog, OptionsIncludeShortcuts) != wasChecked, c.toggles) << "check box state";
        // The left and right presses must have arrived at the check box, the middle one must not.
        EXPECT_EQ(WasDelivered(c.delivered, target), c.delivered != WM_MBUTTONDOWN)
            << "press given again to the check box";
        EXPECT_TRUE(IsWindowVisible(dialog));
    }
}

TEST_F(ControlHelp, APressInsideThePopupOnlyClosesIt)
{
    HWND popup = HelpAt(CentreOf(Item(OptionsHiddenFolders)));
    ASSERT_NE(popup, nullptr);
    const int boxes[] = { OptionsIncludeShortcuts, OptionsHiddenFolders, OptionsIncludeParent,
                          OptionsAssociateWithFiles, OptionsUseExtensions };
    // The state of all five check boxes is kept, since a press that went through the popup could
    // land on whichever lies beneath it.
    std::vector<bool> before;
    for (int id : boxes)
        before.push_back(IsChecked(dialog, id));
    ForgetMessages();
    POINT at = CentreOf(popup);
    MovePointer(at);
    SendButton(MOUSEEVENTF_LEFTDOWN, at);
    EXPECT_TRUE(WaitForGone(popup)) << "a press inside left the popup open";
    Sleep(100);
    SendButton(MOUSEEVENTF_LEFTUP, at);
    // Time for a click that was wrongly passed on to take effect, so that the checks below would
    // notice it.
    Sleep(300);
    {
        std::lock_guard<std::mutex> hold(SeenLock);
        // The popup itself may take the press from the queue; a left press for another window
        // means it was given again. The popup is gone by now, and its handle serves only for
        // comparison.
        for (const auto& seen : SeenMessages)
            EXPECT_FALSE(seen.first == WM_LBUTTONDOWN && seen.second != popup)
                << "the press reached control " << GetDlgCtrlID(seen.second);
    }
    // The second half of the check: even a change that came about without a recorded press would
    // show here.
    for (size_t i = 0; i < std::size(boxes); ++i)
        EXPECT_EQ(IsChecked(dialog, boxes[i]), before[i]) << "check box " << boxes[i] << " changed";
}

} // namespace
