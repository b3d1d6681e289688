// TLUninst's confirmation dialog as the user meets it: its controls, where
// they lie, which button is the default and has the focus, the bold header;
// and every way of declining it, none of which removes anything.
#include "uninstaller/uninstaller_resources.h"
#include "tests/wine/uninstall_fixture.h"

#include <cstdlib>

using namespace uninstall_test;

namespace {

constexpr LONG ButtonTypeMask = 0x0F;
constexpr LONG StaticTypeMask = 0x1F;
constexpr int NoIdentifier = 0xFFFF;
constexpr int CentringTolerance = 2;
constexpr int HeaderFontHeight = 10;
constexpr int DarkLevel = 96;
constexpr DWORD PaintWaitMs = 3000;

struct ExpectedControl {
    int id;
    const char* kind;
    const char* text; // nullptr: not compared (an icon control's text names its icon)
    LONG typeMask;
    LONG type;
    LONG flags;
    RECT unitsXYWH; // x, y, width, height in dialog units
    bool sizedByTemplate; // an icon control takes its icon's size instead
};

const ExpectedControl ConfirmControls[] = {
    { IDCANCEL, "Button", "Cancel", ButtonTypeMask, BS_DEFPUSHBUTTON, WS_TABSTOP, { 91, 55, 50, 14 }, true },
    { IDOK, "Button", "OK", ButtonTypeMask, BS_PUSHBUTTON, WS_TABSTOP, { 26, 55, 50, 14 }, true },
    { NoIdentifier, "Static", nullptr, StaticTypeMask, SS_ICON, 0, { 5, 5, 20, 20 }, false },
    { HeaderTextId, "Static", "Treelace Uninstall", StaticTypeMask, SS_LEFT, WS_GROUP, { 35, 10, 130, 10 }, true },
    { NoIdentifier, "Static",
      "This program will remove Treelace from your computer. Press OK to proceed or Cancel to quit.", StaticTypeMask,
      SS_LEFT, WS_GROUP, { 5, 30, 155, 20 }, true },
};

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// Dialog units of the confirmation dialog in pixels: a hidden copy of the
// program's own template, made in this process, has the same font and so the
// same units.
RECT UnitsToPixels(const std::string& program, RECT units)
{
    HMODULE resources = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    HWND copy = resources
        ? CreateDialogParamA(resources, MAKEINTRESOURCEA(ConfirmDialogId), nullptr, QuietDialogProc, 0)
        : nullptr;
    if (copy) {
        MapDialogRect(copy, &units);
        DestroyWindow(copy);
    } else {
        units = {};
    }
    if (resources)
        FreeLibrary(resources);
    return units;
}

RECT ExpectedRect(const std::string& program, const ExpectedControl& expected, const RECT& actual)
{
    RECT pixels = UnitsToPixels(program, expected.unitsXYWH);
    LONG width = expected.sizedByTemplate ? pixels.right : actual.right - actual.left;
    LONG height = expected.sizedByTemplate ? pixels.bottom : actual.bottom - actual.top;
    return { pixels.left, pixels.top, pixels.left + width, pixels.top + height };
}

RECT RectInParent(HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Dark pixels of a bitmap drawn by `draw` into a white-on-grey 24-bit DIB.
template <typename Draw>
int DarkPixels(int width, int height, Draw draw)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    draw(memory, screen);
    GdiFlush();
    int dark = 0;
    int stride = (width * 3 + 3) & ~3;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const BYTE* pixel = static_cast<const BYTE*>(bits) + y * stride + x * 3;
            if ((pixel[0] + pixel[1] + pixel[2]) / 3 < DarkLevel)
                ++dark;
        }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return dark;
}

int DarkPixelsOnScreen(const RECT& area)
{
    return DarkPixels(area.right - area.left, area.bottom - area.top, [&](HDC memory, HDC screen) {
        BitBlt(memory, 0, 0, area.right - area.left, area.bottom - area.top, screen, area.left, area.top, SRCCOPY);
    });
}

// The header's text as a static control draws it, in "MS Sans Serif" of the
// header's height at `weight`.
int DarkPixelsOfHeaderText(int width, int height, int weight)
{
    return DarkPixels(width, height, [&](HDC memory, HDC) {
        RECT area = { 0, 0, width, height };
        FillRect(memory, &area, GetSysColorBrush(COLOR_BTNFACE));
        HFONT font = CreateFontA(HeaderFontHeight, 0, 0, 0, weight, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0,
                                 "MS Sans Serif");
        HGDIOBJ previous = SelectObject(memory, font);
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, GetSysColor(COLOR_BTNTEXT));
        DrawTextA(memory, "Treelace Uninstall", -1, &area, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS);
        SelectObject(memory, previous);
        DeleteObject(font);
    });
}

// A font of another process cannot be read from here, so the header's ink
// is compared with the same text drawn here in bold and in normal weight.
void ExpectBoldHeader(HWND header)
{
    RECT area;
    GetWindowRect(header, &area);
    int width = area.right - area.left, height = area.bottom - area.top;
    int shown = 0;
    WaitFor([&] { return (shown = DarkPixelsOnScreen(area)) > 0; }, PaintWaitMs);
    int bold = DarkPixelsOfHeaderText(width, height, FW_BOLD);
    int normal = DarkPixelsOfHeaderText(width, height, FW_NORMAL);
    ASSERT_GT(bold, normal) << "bold and normal text draw alike here";
    EXPECT_LT(std::abs(shown - bold), std::abs(shown - normal))
        << "header ink " << shown << ", bold " << bold << ", normal " << normal;
}

void ExpectConfirmationDialog(const std::string& program, HWND dialog, DWORD threadId)
{
    LONG style = GetWindowLongA(dialog, GWL_STYLE);
    const LONG frame = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    EXPECT_EQ(style & frame, frame) << "dialog style " << std::hex << style;
    RECT client, window, workArea;
    GetClientRect(dialog, &client);
    RECT size = UnitsToPixels(program, { 0, 0, 167, 76 });
    EXPECT_EQ(RectText(client), RectText(size)) << "client area";
    GetWindowRect(dialog, &window);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    EXPECT_NEAR((window.left + window.right) / 2, (workArea.left + workArea.right) / 2, CentringTolerance);
    EXPECT_NEAR((window.top + window.bottom) / 2, (workArea.top + workArea.bottom) / 2, CentringTolerance);

    std::vector<HWND> children = ChildrenInOrder(dialog);
    ASSERT_EQ(children.size(), std::size(ConfirmControls));
    for (size_t i = 0; i < children.size(); ++i) {
        const ExpectedControl& expected = ConfirmControls[i];
        HWND control = children[i];
        LONG controlStyle = GetWindowLongA(control, GWL_STYLE);
        SCOPED_TRACE("control " + std::to_string(i) + " of kind " + expected.kind);
        EXPECT_EQ(GetDlgCtrlID(control), expected.id);
        EXPECT_STRCASEEQ(ClassOf(control).c_str(), expected.kind);
        if (expected.text) {
            EXPECT_EQ(WindowText(control), expected.text);
        }
        EXPECT_EQ(controlStyle & expected.typeMask, expected.type) << "style " << std::hex << controlStyle;
        EXPECT_EQ(controlStyle & expected.flags, expected.flags) << "style " << std::hex << controlStyle;
        RECT actual = RectInParent(control);
        EXPECT_EQ(RectText(actual), RectText(ExpectedRect(program, expected, actual)));
    }

    LRESULT defaultId = SendMessageA(dialog, DM_GETDEFID, 0, 0);
    EXPECT_EQ(HIWORD(defaultId), DC_HASDEFID);
    EXPECT_EQ(LOWORD(defaultId), IDCANCEL) << "default button";
    GUITHREADINFO thread = {};
    thread.cbSize = sizeof thread;
    ASSERT_TRUE(GetGUIThreadInfo(threadId, &thread));
    EXPECT_EQ(thread.hwndFocus, GetDlgItem(dialog, IDCANCEL)) << "focus on control " << GetDlgCtrlID(thread.hwndFocus);
    EXPECT_NE(SendMessageA(children[2], STM_GETICON, 0, 0), 0) << "the icon control shows no icon";
    ExpectBoldHeader(GetDlgItem(dialog, HeaderTextId));
}

TEST_F(Uninstaller, ConfirmationDialogControlsDefaultButtonAndBoldHeader)
{
    RegistrySnapshot before = TakeSnapshot();
    UninstallRun run = RunUninstaller(program, DialogAnswer::Close, nullptr, [&](HWND dialog, DWORD thread) {
        ExpectConfirmationDialog(program, dialog, thread);
    });
    EXPECT_TRUE(run.dialogSeen && run.finished) << Describe(run);
    ExpectUnchanged(before, TakeSnapshot());
}

// Enter (Cancel is the default and has the focus), Esc and closing the window
// all decline: nothing removed, nothing said, exit code 0.
TEST_F(Uninstaller, DecliningRemovesNothing)
{
    struct Case {
        DialogAnswer answer;
        const char* name;
    };
    const Case cases[] = {
        { DialogAnswer::Enter, "Enter" },
        { DialogAnswer::Escape, "Esc" },
        { DialogAnswer::Close, "close" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistrySnapshot before = TakeSnapshot();
        UninstallRun run = RunUninstaller(program, c.answer);
        EXPECT_TRUE(run.finished && run.dialogSeen && run.boxes.empty()) << Describe(run);
        EXPECT_EQ(run.exitCode, ExitDone) << Describe(run);
        ExpectUnchanged(before, TakeSnapshot());
    }
}

} // namespace
