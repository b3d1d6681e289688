// What the user sees at the system DPI of the prefix (96 in the shared
// prefix; 120, 144 and 192 in prefixes of their own): entries as high as the
// menu font needs, icons at the image list's size, the text whole inside its
// entry and clear of the "?" and the arrow, in one column and in several; the
// options dialog, the About box and the help popup without clipped or
// overlapping text.
#include "menus/entry_metrics.h"
#include "menus/owner_draw.h"
#include "base/module_state.h"
#include "settings/control_help.h"
#include "settings/dpi_scale.h"
#include "settings/help_popup_placement.h"
#include "tests/host/menu_reading.h"
#include "tests/support/cascade_fixture.h"
#include "tests/support/kept_fixture.h"
#include "tests/support/memory_canvas.h"
#include "tests/support/model_fixture.h"
#include "tests/support/screen_image.h"
#include "tests/wine/options_dialog_driver.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace options_test;

namespace {

constexpr int WatchdogSeconds = 400;
constexpr char AboutCaption[] = "Program Information";
constexpr int StandardIconSize = 16;
// The check box square beside a check box's text, at 96 dpi (the text starts
// half a digit's width after it).
constexpr int CheckBoxSquare = 13;

// Screenshots of each DPI under names of their own.
std::string ShotName(const std::string& what)
{
    return "high-dpi-" + std::to_string(SystemDpi) + "-" + what;
}

int PrefixDpi()
{
    const char* dpi = std::getenv("TREELACE_DPI");
    return dpi && *dpi ? std::atoi(dpi) : StandardDpi;
}

// The bounding box of the pixels of `area` (screen coordinates) that are not
// `background`; empty when there are none.
RECT DrawnBox(const ScreenImage& shot, const RECT& area, COLORREF background)
{
    RECT box = { area.right, area.bottom, area.left, area.top };
    for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
            if (shot.Contains(x, y) && shot.At(x, y) != background) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box.left < box.right ? box : RECT{};
}

// A plain entry as the system draws its parts at the entry's layout: the menu
// colour, the icon at the image list's size and the name in the menu font.
std::vector<COLORREF> PlainEntryAsDrawn(const MenuItem& record, SIZE size)
{
    EntryGaps gaps = EntryGapsAt(SystemDpi);
    MemoryCanvas canvas(size, MenuFont);
    HDC dc = canvas.Dc();
    SetTextColor(dc, MenuTextColor);
    SetBkColor(dc, MenuBackColor);
    RECT rect = { 0, 0, size.cx, size.cy };
    ExtTextOutA(dc, IconWidth + gaps.textGap, TextOffsetY, ETO_OPAQUE, &rect, record.name, UINT(lstrlenA(record.name)),
                nullptr);
    ImageList_DrawEx(SmallImageList, record.icon, dc, gaps.iconLeft, IconOffsetY, IconWidth, IconHeight, MenuBackColor,
                     MenuBackColor, ILD_NORMAL);
    return canvas.Pixels();
}

TEXTMETRICA MenuFontMetrics()
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, MenuFont);
    TEXTMETRICA metrics = {};
    GetTextMetricsA(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return metrics;
}

class HighDpiCascade : public CascadeFixture {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        root = KeptFixtureFolder("high-dpi", { "dpi\\", "dpi\\alpha\\", "dpi\\alpha\\inside\\", "dpi\\Broad Wide Name\\",
                                               "dpi\\mm\\" });
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    static std::string root;
};

std::string HighDpiCascade::root;

TEST_F(HighDpiCascade, TheLibraryRunsAtThePrefixDpiWithItsFontAndIcons)
{
    AttachLibraryCode();
    ASSERT_EQ(SystemDpi, PrefixDpi()) << "the prefix's LogPixels did not reach the system";
    EXPECT_EQ(IconWidth, GetSystemMetrics(SM_CXSMICON)) << "not the image list's small-icon size";
    EXPECT_EQ(IconHeight, GetSystemMetrics(SM_CYSMICON));
    if (SystemDpi >= 144) {
        EXPECT_GE(IconWidth, ScaleToDpi(StandardIconSize, SystemDpi)) << "the small icons do not grow";
    }
    EXPECT_GE(ItemHeight, MenuFontMetrics().tmHeight + 2) << "an entry is lower than the menu font";
    EXPECT_GE(ItemHeight, IconHeight + 2);
}

// Every entry is drawn as the system draws its icon and name at the entry's
// layout, its text ends before the square of the "?" or the arrow, and an
// entry with a submenu shows the arrow inside that square: in one column and
// in columns of two entries, each as wide as its own entries need.
TEST_F(HighDpiCascade, EntriesShowTheirIconAndWholeTextClearOfTheArrow)
{
    struct Case { const char* name; int itemsPerColumn; } cases[] = { { "one column", 0 }, { "columns", 2 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.itemsPerColumn)
            ItemsPerColumn = c.itemsPerColumn;
        ASSERT_TRUE(driver.Start());
        ASSERT_TRUE(driver.OpenCascade(root + "\\dpi"));
        HMENU menu = CascadeDriver::Level(1)->menu;
        ASSERT_EQ(CascadeDriver::EntryNames(menu),
                  (std::vector<std::string>{ "alpha", "Broad Wide Name", "mm", "", root }));
        ASSERT_TRUE(driver.WaitForExamined(1));
        ASSERT_TRUE(driver.Highlight(1, 3));   // the separator: every entry in its plain colours
        RECT alpha = {};
        ASSERT_TRUE(MenuItemScreenRect(menu, 0, &alpha));
        RECT alphaSquare = { alpha.right - ItemHeight, alpha.top, alpha.right, alpha.bottom };
        ScreenImage shot;
        ASSERT_TRUE(WaitFor([&] {
            return CaptureScreen(ShotName(c.itemsPerColumn ? "columns" : "column"), shot)
                && DrawnBox(shot, alphaSquare, MenuBackColor).right != 0;
        }, CascadeDriver::StepTimeoutMs)) << "alpha's arrow never appeared";
        EntryGaps gaps = EntryGapsAt(SystemDpi);
        std::vector<LONG> lefts;
        for (int position : { 0, 1, 2, 4 }) {
            const MenuItem& record = *CascadeDriver::RecordAt(menu, position);
            RECT entry = {};
            ASSERT_TRUE(MenuItemScreenRect(menu, position, &entry));
            SCOPED_TRACE(std::string(record.name) + " " + RectText(entry));
            lefts.push_back(entry.left);
            LONG width = entry.right - entry.left, height = entry.bottom - entry.top;
            EXPECT_EQ(height, ItemHeight);
            SIZE text = {};
            GetTextExtentPoint32A(MenuDC, record.name, lstrlenA(record.name), &text);
            EXPECT_LE(IconWidth + gaps.textGap + text.cx, width - ItemHeight) << "the text runs into the arrow's square";
            std::vector<COLORREF> drawn = PlainEntryAsDrawn(record, { width, height });
            int differing = 0;
            for (LONG y = 0; y < height; ++y)
                for (LONG x = 0; x < width - ItemHeight; ++x)
                    differing += shot.At(entry.left + x, entry.top + y) != drawn[size_t(y * width + x)] ? 1 : 0;
            EXPECT_EQ(differing, 0) << "the entry is not its icon and name at the layout";
            // what the user sees: the icon at its full size, the text inside the entry
            RECT iconArea = { entry.left, entry.top, entry.left + IconWidth + gaps.textGap, entry.bottom };
            RECT icon = DrawnBox(shot, iconArea, MenuBackColor);
            EXPECT_GT(icon.right - icon.left, IconWidth * 3 / 4) << "icon drawn " << RectText(icon);
            EXPECT_GT(icon.bottom - icon.top, IconHeight * 3 / 4) << "icon drawn " << RectText(icon);
            if (IconWidth > StandardIconSize) {
                EXPECT_GT(icon.right - icon.left, StandardIconSize) << "the icon is drawn at 16 pixels";
            }
            RECT textArea = { entry.left + IconWidth + gaps.textGap, entry.top, entry.right - ItemHeight, entry.bottom };
            RECT written = DrawnBox(shot, textArea, MenuBackColor);
            EXPECT_GT(written.top, entry.top) << "the text touches the entry's top " << RectText(written);
            EXPECT_LT(written.bottom, entry.bottom) << "the text touches the entry's bottom " << RectText(written);
            RECT square = { entry.right - ItemHeight, entry.top, entry.right, entry.bottom };
            RECT arrow = DrawnBox(shot, square, MenuBackColor);
            if (record.submenu) {
                EXPECT_GT(arrow.right - arrow.left, 0) << "no arrow on an entry with a submenu";
            } else {
                EXPECT_EQ(arrow.right - arrow.left, 0) << "something in the square of an entry without a submenu";
            }
        }
        RECT separator = {};
        ASSERT_TRUE(MenuItemScreenRect(menu, 3, &separator));
        EXPECT_EQ(separator.bottom - separator.top, gaps.separatorHeight);
        if (c.itemsPerColumn) {
            EXPECT_NE(lefts.front(), lefts.back()) << "the entries are not in columns";
        }
        driver.Stop();
    }
}

// The "?" of an entry not yet examined, drawn by the entry code itself on a
// bitmap: right-aligned a text gap from the right edge, clear of the text, and
// inside the square that is repainted once the entry is examined.
TEST_F(HighDpiCascade, TheQuestionMarkStaysInsideTheSquareThatIsRepainted)
{
    AttachLibraryCode();
    ModelFixture model;
    MenuItem& record = model.AddLevel(2, std::vector<LPCITEMIDLIST>{ nullptr }).items[0];
    lstrcpyA(record.name, "Broad Wide Name");
    record.flags = SFGAO_FOLDER;
    OwnMenuActive = true;
    MEASUREITEMSTRUCT measure = {};
    measure.CtlType = ODT_MENU;
    measure.itemID = FirstCommandId;
    measure.itemData = MakeItemCommandId(2, 0);
    ASSERT_TRUE(MeasureEntry(&measure));
    EXPECT_EQ(int(measure.itemHeight), ItemHeight);
    // the system makes an owner-drawn entry twice the menu font's average
    // character width wider than measured
    LONG width = LONG(measure.itemWidth) + 2 * MenuFontMetrics().tmAveCharWidth, height = LONG(measure.itemHeight);
    MemoryCanvas canvas({ width, height }, MenuFont);
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_MENU;
    draw.itemID = FirstCommandId;
    draw.itemData = MakeItemCommandId(2, 0);
    draw.hDC = canvas.Dc();
    draw.rcItem = { 0, 0, width, height };
    EXPECT_TRUE(DrawEntry(&draw));
    OwnMenuActive = false;
    auto columnHasText = [&](LONG x) {
        for (LONG y = 0; y < height; ++y)
            if (canvas.At(x, y) == MenuTextColor)
                return true;
        return false;
    };
    EntryGaps gaps = EntryGapsAt(SystemDpi);
    SIZE mark = {};
    GetTextExtentPoint32A(canvas.Dc(), "?", 1, &mark);
    // the "?" is the last run of written columns; the name ends before the gap in front of it
    LONG markRight = width;
    while (markRight > 0 && !columnHasText(markRight - 1))
        --markRight;
    LONG markLeft = markRight;
    while (markLeft > 0 && columnHasText(markLeft - 1))
        --markLeft;
    LONG textRight = markLeft;
    while (textRight > 0 && !columnHasText(textRight - 1))
        --textRight;
    ASSERT_LT(markLeft, markRight) << "no \"?\" drawn";
    ASSERT_GT(textRight, IconWidth + gaps.textGap) << "no name before the \"?\"";
    EXPECT_LE(markRight - markLeft, mark.cx + 1) << "the text and the \"?\" meet";
    EXPECT_LE(markRight, width - gaps.textGap) << "the \"?\" reaches past its gap";
    EXPECT_GE(markLeft, width - gaps.textGap - mark.cx - 1);
    EXPECT_GE(markLeft, width - ItemHeight) << "the \"?\" is outside the square that is repainted";
}

// What a control's text needs in the control's own font, and the width it has.
struct TextNeed {
    bool hasText = false;
    LONG room = 0;
    SIZE needed = {};
};

TextNeed MeasureText(HWND control)
{
    TextNeed need;
    std::string text = TextOf(control);
    std::string kind = ClassOf(control);
    LONG style = LONG(GetWindowLongPtrA(control, GWL_STYLE));
    if (text.empty() || (kind != "Button" && kind != "Static") || (kind == "Static" && (style & SS_TYPEMASK) == SS_ICON))
        return need;
    RECT client;
    GetClientRect(control, &client);
    HDC dc = GetDC(control);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    need.hasText = true;
    need.room = client.right;
    UINT format = DT_CALCRECT | DT_SINGLELINE;
    if (kind == "Button") {
        LONG type = style & BS_TYPEMASK;
        if (type == BS_AUTOCHECKBOX || type == BS_CHECKBOX || type == BS_AUTORADIOBUTTON || type == BS_RADIOBUTTON) {
            SIZE digit = {};
            GetTextExtentPoint32A(dc, "0", 1, &digit);
            need.room -= ScaleToDpi(CheckBoxSquare, SystemDpi) + digit.cx / 2;
        }
    } else {
        LONG type = style & SS_TYPEMASK;
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT)
            format = DT_CALCRECT | DT_WORDBREAK;
        if (style & SS_NOPREFIX)
            format |= DT_NOPREFIX;
    }
    RECT needed = { 0, 0, need.room, 0 };
    DrawTextA(dc, text.c_str(), -1, &needed, format);
    need.needed = { needed.right, needed.bottom };
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    return need;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list)
{
    if (IsWindowVisible(child))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

bool IsGroupBox(HWND control)
{
    return ClassOf(control) == "Button" && (GetWindowLongPtrA(control, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX;
}

// Where a control draws, in dialog coordinates: a static writes its lines from
// its top, anything else may use all of it.
RECT DrawnPart(HWND dialog, HWND control, const TextNeed& need)
{
    RECT rect = ClientRectInDialog(dialog, control);
    if (need.hasText && ClassOf(control) == "Static")
        rect.bottom = std::min(rect.bottom, rect.top + need.needed.cy);
    return rect;
}

// Every control lies inside the dialog and has room for its whole text in its
// own font, and no two draw over each other (a group box frames others).
void ExpectLaidOutWithoutClipping(HWND dialog)
{
    std::vector<HWND> controls;
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&controls));
    ASSERT_FALSE(controls.empty());
    RECT client;
    GetClientRect(dialog, &client);
    std::vector<RECT> drawn;
    for (HWND control : controls) {
        TextNeed need = MeasureText(control);
        drawn.push_back(DrawnPart(dialog, control, need));
        RECT rect = ClientRectInDialog(dialog, control);
        RECT clientOfControl;
        GetClientRect(control, &clientOfControl);
        SCOPED_TRACE("control " + std::to_string(GetDlgCtrlID(control)) + " \"" + TextOf(control) + "\" " +
                     RectText(rect));
        RECT inside;
        EXPECT_TRUE(IntersectRect(&inside, &rect, &client) && EqualRect(&inside, &rect)) << "outside the dialog";
        if (need.hasText) {
            EXPECT_LE(need.needed.cx, need.room) << "the text is wider than its room";
            if (!IsGroupBox(control)) {
                EXPECT_LE(need.needed.cy, clientOfControl.bottom) << "the text is higher than the control";
            }
        }
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            RECT overlap;
            if (IsGroupBox(controls[i]) || IsGroupBox(controls[j]))
                continue;
            EXPECT_FALSE(IntersectRect(&overlap, &drawn[i], &drawn[j]))
                << "control " << GetDlgCtrlID(controls[i]) << " " << RectText(drawn[i]) << " and control "
                << GetDlgCtrlID(controls[j]) << " " << RectText(drawn[j]) << " draw over each other";
        }
}

class HighDpiDialogs : public OptionsDialogSession {
protected:
    void SetUp() override
    {
        OptionsDialogSession::SetUp();
        ASSERT_NE(Open(KnownSettings()), nullptr) << "no options dialog appeared";
    }
};

TEST_F(HighDpiDialogs, TheOptionsDialogShowsEveryTextWhole)
{
    ScreenshotOfThread(worker.id, ShotName("options"));
    ExpectLaidOutWithoutClipping(dialog);
}

TEST_F(HighDpiDialogs, TheAboutBoxShowsEveryTextWhole)
{
    ClickControl(dialog, OptionsAboutButton);
    HWND about = WaitForDialog(worker.id, AboutCaption, AboutLinkControl);
    ASSERT_NE(about, nullptr) << "no About box";
    ScreenshotOfThread(worker.id, ShotName("about"));
    ExpectLaidOutWithoutClipping(about);
    PostMessageA(about, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitForGone(about));
}

// The popup's text lies inside its padding, its last line shown whole.
TEST_F(HighDpiDialogs, TheHelpPopupHoldsItsWholeText)
{
    MovePointer(CentreOf(Item(OptionsStatusBarFitting)));
    PressKey(VK_F1);
    HWND popup = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        std::vector<HWND> popups = ThreadWindows(worker.id, HelpPopupClass);
        return !popups.empty() && (popup = popups.front()) != nullptr;
    }, UiTimeoutMs)) << "F1 showed no help";
    ScreenshotOfThread(worker.id, ShotName("help"));
    ScreenImage shot;
    ASSERT_TRUE(CaptureScreen(ShotName("help"), shot));
    RECT frame;
    GetWindowRect(popup, &frame);
    SCOPED_TRACE("popup " + RectText(frame));
    POINT padding = { ScaleToDpi(HelpPopupPaddingX, SystemDpi), ScaleToDpi(HelpPopupPaddingY, SystemDpi) };
    RECT inner = { frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1 };
    RECT written = DrawnBox(shot, inner, GetSysColor(COLOR_INFOBK));
    ASSERT_GT(written.right, written.left) << "no text in the popup";
    EXPECT_GE(written.left, frame.left + padding.x) << "text " << RectText(written);
    EXPECT_GE(written.top, frame.top + padding.y) << "text " << RectText(written);
    EXPECT_LE(written.right, frame.right - padding.x) << "text " << RectText(written);
    EXPECT_LE(written.bottom, frame.bottom - padding.y) << "text " << RectText(written);
    // the body's five lines reach down to the bottom padding
    EXPECT_GT(written.bottom, frame.bottom - padding.y - (frame.bottom - frame.top) / 5) << "text " << RectText(written);
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(WaitForGone(popup));
}

} // namespace
