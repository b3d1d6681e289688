// The About box, opened from the options dialog with a click on About: its
// template, its place above every other window, its bold headers, and the
// link to the maker's home page with its cursor, font, colours and the way
// it hands the address to the shell.
//
// The shell is watched without starting a browser: the address has no
// scheme, the shell makes "www." addresses http ones, and for the test the
// http protocol's open command is a recorder that writes its argument to a
// file. The original command is put back afterwards.
#include "settings/settings_resources.h"
#include "options_dialog_driver.h"

#include "settings/about_box.h"

#include <gtest/gtest.h>
#include <fstream>
#include <sstream>

using namespace options_test;

namespace {

constexpr char AboutCaption[] = "Program Information";
constexpr char HttpCommandPath[] = "http\\shell\\open\\command";
constexpr char WineHttpCommand[] = "\"C:\\windows\\system32\\winebrowser.exe\" \"%1\"";
constexpr char RecorderMark[] = "treelace-tests";

// The http protocol's open command replaced by a recorder for the life of
// the object.
class HttpRecorder {
public:
    HttpRecorder()
    {
        folder = FreshFixtureFolder("about-link");
        record = folder + "\\opened.txt";
        if (!ReadRegistryString(HKEY_CLASSES_ROOT, HttpCommandPath, "", original)
            || original.find(RecorderMark) != std::string::npos)
            original = WineHttpCommand;   // left over from a run that did not finish
        SetRegistryString(HKEY_CLASSES_ROOT, HttpCommandPath, "", "cmd.exe /c echo %1> " + record);
    }
    ~HttpRecorder()
    {
        SetRegistryString(HKEY_CLASSES_ROOT, HttpCommandPath, "", original);
        RemoveTree(folder);
    }
    HttpRecorder(const HttpRecorder&) = delete;
    HttpRecorder& operator=(const HttpRecorder&) = delete;

    bool Opened() const { return GetFileAttributesA(record.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // What the shell was asked to open, once the recorder has written it.
    std::string Target(DWORD timeoutMs) const
    {
        std::string text;
        WaitFor([&] {
            std::ifstream file(record);
            std::getline(file, text);
            return !text.empty();
        }, timeoutMs, 50);
        while (!text.empty() && (text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        return text;
    }

private:
    std::string folder, record, original;
};

LOGFONTA FontOf(HWND control)
{
    LOGFONTA font = {};
    auto handle = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    GetObjectA(handle, sizeof font, &font);
    return font;
}

HCURSOR CurrentCursor()
{
    CURSORINFO info = {};
    info.cbSize = sizeof info;
    GetCursorInfo(&info);
    return info.hCursor;
}

// How long one move is given to change the pointer's shape.
constexpr DWORD ShapeWaitMs = 1000;

// The shape is the one the window under the pointer chose for the last
// pointer message its thread took. Under load the pointer at times settled on
// the link while the About box kept the arrow of the place before for
// seconds, as if no message at the new place had reached it: so the pointer
// is moved onto `at` again, from the pixel beside it so that the move is
// one, until the shape shows or the time is up.
bool ShapeShowsAt(POINT at, HCURSOR expected)
{
    bool again = false;
    return WaitFor([&] {
        if (again)
            MovePointer({ at.x + 1, at.y });
        again = true;
        MovePointer(at);
        return WaitFor([&] { return CurrentCursor() == expected; }, ShapeWaitMs);
    }, UiTimeoutMs);
}

std::string PointText(POINT at)
{
    return std::to_string(at.x) + "," + std::to_string(at.y);
}

class AboutBox : public OptionsDialogSession {
protected:
    void SetUp() override
    {
        OptionsDialogSession::SetUp();
        ASSERT_NE(Open(KnownSettings()), nullptr) << "no options dialog appeared";
    }

    HWND OpenAbout()
    {
        ClickControl(dialog, OptionsAboutButton);
        HWND about = WaitForDialog(worker.id, AboutCaption, AboutLinkControl);
        if (about)
            WaitFor([&] { return GetForegroundWindow() == about; }, UiTimeoutMs);
        return about;
    }

    void CloseAbout(HWND about)
    {
        ClickControl(about, IDOK);
        EXPECT_TRUE(WaitForGone(about)) << "OK left the About box open";
    }
};

struct ExpectedAboutItem {
    int id;
    WORD classAtom;
    const char* title;
    WORD icon;
    DWORD style;
    short x, y, width, height;
};

TEST_F(AboutBox, TemplateHoldsTheHeadersAndTheLink)
{
    const std::string homePage = LibraryString(HomePageString);
    EXPECT_EQ(homePage, "www.marrowby.com");
    const ExpectedAboutItem items[] = {
        { IDOK, ButtonAtom, "OK", 0, BS_DEFPUSHBUTTON | WS_TABSTOP, 65, 90, 50, 14 },
        { NoControlId, StaticAtom, "", ProgramIconResource, SS_ICON, 5, 8, 20, 20 },
        { NoControlId, StaticAtom, "", ProgramIconResource, SS_ICON, 153, 8, 20, 20 },
        { VersionHeaderLabel, StaticAtom, "Treelace V2.04", 0, SS_CENTER, 30, 6, 120, 10 },
        { SecondHeaderLabel, StaticAtom, "Copyright (c) Marrowby", 0, SS_CENTER, 30, 16, 120, 10 },
        { AboutLinkControl, StaticAtom, homePage.c_str(), 0, SS_CENTER, 30, 25, 120, 11 },
    };
    DialogTemplate read = ReadDialogTemplate(AboutDialogTemplate);
    EXPECT_EQ(read.caption, AboutCaption);
    EXPECT_EQ(read.style, DWORD(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT
                                | DS_3DLOOK | DS_CENTER | DS_SETFOREGROUND)) << std::hex << read.style;
    EXPECT_EQ(read.width, 180);
    EXPECT_EQ(read.height, 108);
    EXPECT_EQ(read.pointSize, 8);
    EXPECT_EQ(read.fontFace, "MS Sans Serif");
    ASSERT_EQ(read.items.size(), std::size(items));
    for (size_t i = 0; i < std::size(items); ++i) {
        const TemplateItem& item = read.items[i];
        SCOPED_TRACE("item " + std::to_string(i));
        EXPECT_EQ(item.id, items[i].id);
        EXPECT_EQ(item.classAtom, items[i].classAtom);
        EXPECT_EQ(item.title, items[i].title);
        EXPECT_EQ(item.titleOrdinal, items[i].icon);
        EXPECT_EQ(item.style, items[i].style | WS_CHILD | WS_VISIBLE) << std::hex << item.style;
        EXPECT_EQ(item.x, items[i].x);
        EXPECT_EQ(item.y, items[i].y);
        EXPECT_EQ(item.width, items[i].width);
        EXPECT_EQ(item.height, items[i].height);
    }
}

TEST_F(AboutBox, OpensAboveEverythingOverTheDisabledOptionsDialog)
{
    // a topmost window of another program, opened before the About box
    HWND other = CreateWindowExA(WS_EX_TOPMOST, "Static", "topmost", WS_POPUP | WS_VISIBLE | WS_BORDER,
                                 100, 100, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(dialog);
    WaitFor([&] { return GetForegroundWindow() == dialog; }, UiTimeoutMs);

    HWND about = OpenAbout();
    ASSERT_NE(about, nullptr) << "no About box appeared";
    EXPECT_EQ(GetWindow(about, GW_OWNER), dialog);
    EXPECT_FALSE(IsWindowEnabled(dialog)) << "the options dialog is usable under the About box";
    EXPECT_TRUE(GetWindowLongPtrA(about, GWL_EXSTYLE) & WS_EX_TOPMOST) << "the About box is not topmost";
    bool aboveOther = false;
    for (HWND below = GetWindow(about, GW_HWNDNEXT); below; below = GetWindow(below, GW_HWNDNEXT))
        aboveOther = aboveOther || below == other;
    EXPECT_TRUE(aboveOther) << "the earlier topmost window lies above the About box";

    RECT frame;
    GetWindowRect(about, &frame);
    EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 2) << "not centred on the screen";

    for (HWND box : { dialog, about }) {
        for (int id : { VersionHeaderLabel, 1008 }) {
            LOGFONTA font = FontOf(GetDlgItem(box, id));
            EXPECT_EQ(font.lfWeight, FW_BOLD) << "header " << id;
            EXPECT_EQ(font.lfHeight, 10) << "header " << id;
            EXPECT_STREQ(font.lfFaceName, "MS Sans Serif") << "header " << id;
        }
    }
    HWND link = GetDlgItem(about, AboutLinkControl);
    EXPECT_EQ(TextOf(link), LibraryString(HomePageString));
    EXPECT_TRUE(GetWindowLongPtrA(link, GWL_STYLE) & SS_NOTIFY) << "the link lets the mouse through";
    LOGFONTA linkFont = FontOf(link);
    EXPECT_EQ(linkFont.lfHeight, 16);
    EXPECT_EQ(linkFont.lfWeight, FW_NORMAL);
    EXPECT_TRUE(linkFont.lfUnderline) << "the link is not underlined";
    EXPECT_STREQ(linkFont.lfFaceName, "Times New Roman");

    // each static chooses its colours: the link blue on light grey, a header
    // the system's
    HDC dc = CreateCompatibleDC(nullptr);
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(about, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(link)));
    EXPECT_EQ(brush, GetStockObject(LTGRAY_BRUSH));
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 255)) << std::hex << GetTextColor(dc);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    SetTextColor(dc, RGB(1, 2, 3));
    brush = reinterpret_cast<HBRUSH>(SendMessageA(about, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                                                  reinterpret_cast<LPARAM>(GetDlgItem(about, VersionHeaderLabel))));
    EXPECT_EQ(brush, GetSysColorBrush(COLOR_3DFACE));
    EXPECT_EQ(GetTextColor(dc), GetSysColor(COLOR_WINDOWTEXT)) << std::hex << GetTextColor(dc);
    DeleteDC(dc);
    ScreenshotOfThread(worker.id, "about-box");

    CloseAbout(about);
    DestroyWindow(other);
    EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(dialog) != 0; }, UiTimeoutMs)) << "the options dialog stayed disabled";
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_TRUE(IsChecked(dialog, OptionsIncludeShortcuts));
    EXPECT_EQ(TextOf(Item(OptionsExtensionList)), "exe, com, bat");
    Close(IDCANCEL);
}

TEST_F(AboutBox, ThePointerIsAHandOverTheLinkOnly)
{
    HWND about = OpenAbout();
    ASSERT_NE(about, nullptr);
    HCURSOR hand = LoadCursorA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(LinkCursorResource));
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(hand, nullptr);
    RECT client;
    GetClientRect(about, &client);
    POINT background = { client.right / 2, client.bottom * 2 / 3 };
    ClientToScreen(about, &background);
    struct Place { const char* what; POINT at; HCURSOR expected; } places[] = {
        { "link", CentreOf(GetDlgItem(about, AboutLinkControl)), hand },
        { "background", background, arrow },
        { "OK button", CentreOf(GetDlgItem(about, IDOK)), arrow },
        { "link again", CentreOf(GetDlgItem(about, AboutLinkControl)), hand },
    };
    for (const Place& place : places) {
        POINT now = {};
        EXPECT_TRUE(ShapeShowsAt(place.at, place.expected))
            << "over the " << place.what << " at " << PointText(place.at) << " the cursor is " << CurrentCursor()
            << " (hand " << hand << ", arrow " << arrow << "), the pointer at "
            << (GetCursorPos(&now), PointText(now)) << " over window " << WindowFromPoint(place.at);
    }
    CloseAbout(about);
}

TEST_F(AboutBox, TheLinkOpensTheHomePageOnReleaseAndStaysOpen)
{
    HttpRecorder shell;
    HWND about = OpenAbout();
    ASSERT_NE(about, nullptr);
    POINT at = CentreOf(GetDlgItem(about, AboutLinkControl));
    MovePointer(at);
    SendButton(MOUSEEVENTF_LEFTDOWN, at);
    WaitFor([] { return false; }, 1500);
    EXPECT_FALSE(shell.Opened()) << "the press alone opened the link";
    SendButton(MOUSEEVENTF_LEFTUP, at);
    EXPECT_EQ(shell.Target(10000), "http://" + LibraryString(HomePageString))
        << "the shell was not asked to open the home page";
    EXPECT_TRUE(IsWindowVisible(about)) << "opening the link closed the About box";
    CloseAbout(about);
}

TEST_F(AboutBox, OkEscAndTheCloseBoxCloseItAndItsFontsAreManaged)
{
    enum Way { OkButton, Escape, CloseBox };
    struct Case { const char* name; Way way; } cases[] = {
        { "OK", OkButton }, { "Esc", Escape }, { "close box", CloseBox },
    };
    HFONT linkFont = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND about = OpenAbout();
        ASSERT_NE(about, nullptr);
        auto header = reinterpret_cast<HFONT>(SendDlgItemMessageA(about, VersionHeaderLabel, WM_GETFONT, 0, 0));
        auto link = reinterpret_cast<HFONT>(SendDlgItemMessageA(about, AboutLinkControl, WM_GETFONT, 0, 0));
        if (linkFont) {
            EXPECT_EQ(link, linkFont) << "the link font was made again";
        }
        linkFont = link;
        switch (c.way) {
        case OkButton:
            ClickControl(about, IDOK);
            break;
        case Escape:
            PressKey(VK_ESCAPE);
            break;
        case CloseBox: {
            POINT closeBox;
            ASSERT_TRUE(FindFramePoint(about, HTCLOSE, closeBox)) << "no close box";
            ClickAt(closeBox);
            break;
        }
        }
        EXPECT_TRUE(WaitForGone(about)) << "the About box stayed open";
        EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(dialog) != 0; }, UiTimeoutMs));
        // hidden first, destroyed (and its font deleted) once the dialog manager lets it go
        EXPECT_TRUE(WaitFor([&] { return !IsWindow(about); }, UiTimeoutMs)) << "the About box was not destroyed";
        EXPECT_EQ(GetObjectType(header), 0u) << "the header font outlived its About box";
        EXPECT_EQ(GetObjectType(linkFont), DWORD(OBJ_FONT)) << "the shared link font was deleted";
        EXPECT_TRUE(IsWindowVisible(dialog)) << "closing the About box closed the options dialog";
    }
    Close(IDCANCEL);
}

// The link hands its address to the shell from the options worker's thread,
// which must have COM for the shell's handlers.
std::atomic<HRESULT> WorkerComState{ E_PENDING };

LRESULT CALLBACK ProbeCom(int code, WPARAM removal, LPARAM lParam)
{
    if (code == HC_ACTION && WorkerComState == E_PENDING) {
        HRESULT result = CoInitialize(nullptr);
        if (SUCCEEDED(result))
            CoUninitialize();
        WorkerComState = result;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}

TEST_F(AboutBox, TheWorkerThreadHasComForTheShell)
{
    HHOOK hook = SetWindowsHookExA(WH_GETMESSAGE, ProbeCom, nullptr, worker.id);
    ASSERT_NE(hook, nullptr);
    PostMessageA(dialog, WM_NULL, 0, 0);
    EXPECT_TRUE(WaitFor([] { return WorkerComState != E_PENDING; }, UiTimeoutMs));
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(WorkerComState.load(), S_FALSE) << "COM was not initialised on the worker: " << std::hex << WorkerComState.load();
    Close(IDCANCEL);
}

// The link control on a static of this thread, with a procedure of the test
// under it that watches how the link hands the control back.
WNDPROC StaticProc;
LinkRecord* WatchedRecord;
int DestroysSeen;
bool RestoredBeforeDestroy;
bool RecordAliveAtDestroy;

LRESULT CALLBACK WatchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        ++DestroysSeen;
        RestoredBeforeDestroy = GetWindowLongPtrA(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(WatchingProc);
        RecordAliveAtDestroy = HeapSize(GetProcessHeap(), 0, WatchedRecord) == sizeof(LinkRecord);
    }
    return CallWindowProcA(StaticProc, window, message, wParam, lParam);
}

TEST(LinkControl, SubclassesTheStaticAndGivesItBackWhenDestroyed)
{
    AttachLibraryCode();
    HWND control = CreateWindowExA(0, "Static", "link", WS_POPUP | SS_CENTER, 0, 0, 100, 20,
                                   nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(control, nullptr);
    StaticProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchingProc)));

    std::string longTarget(300, 'a');
    longTarget.replace(250, 10, "0123456789");
    ASSERT_EQ(MakeLinkControl(control, longTarget.c_str()), 0);
    EXPECT_EQ(GetWindowLongPtrA(control, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(LinkControlProc));
    EXPECT_TRUE(GetWindowLongPtrA(control, GWL_STYLE) & SS_NOTIFY);
    WatchedRecord = reinterpret_cast<LinkRecord*>(GetWindowLongPtrA(control, GWLP_USERDATA));
    ASSERT_NE(WatchedRecord, nullptr);
    EXPECT_EQ(WatchedRecord->previousProc, WatchingProc);
    EXPECT_EQ(std::string(WatchedRecord->target), longTarget.substr(0, LinkTargetLength))
        << "the target is not its first 256 characters";
    EXPECT_TRUE(FontOf(control).lfUnderline);

    DestroyWindow(control);
    EXPECT_EQ(DestroysSeen, 1) << "WM_DESTROY did not reach the procedure under the link";
    EXPECT_TRUE(RestoredBeforeDestroy) << "the procedure under the link was not put back first";
    EXPECT_TRUE(RecordAliveAtDestroy) << "the record was freed before the message was passed on";
    EXPECT_NE(HeapSize(GetProcessHeap(), 0, WatchedRecord), sizeof(LinkRecord)) << "the record outlived its control";
}

} // namespace
