// What the owner-drawn entries look like on screen, read back from
// screenshots: highlight colours, the icon's place, the "?" of entries not yet
// examined, the etched separator, the embossed "(Empty)", and a popup moved
// beside its parent entry.
#include "menus/icon_cells.h"
#include "menus/owner_draw.h"
#include "base/module_state.h"
#include "tests/host/menu_reading.h"
#include "tests/support/cascade_fixture.h"
#include "tests/support/kept_fixture.h"
#include "tests/support/memory_canvas.h"
#include "tests/support/model_fixture.h"
#include "tests/support/screen_image.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <commctrl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using shell_test::SettingsChange;

constexpr int WatchdogSeconds = 300;
constexpr DWORD SettleTimeoutMs = 15000;
constexpr int SlowFolderFiles = 3000;
constexpr int ColumnFolders = 12;

RECT EntryRect(HMENU menu, int position)
{
    RECT rect = {};
    MenuItemScreenRect(menu, position, &rect);
    return rect;
}

RECT Area(LONG left, LONG top, LONG right, LONG bottom) { return { left, top, right, bottom }; }

// A first drawing into a bitmap of another format than the screen's: the
// kept icons are made again in that format.
void DrawIconIntoMonochrome()
{
    HDC monochrome = CreateCompatibleDC(nullptr);
    HBITMAP plane = CreateBitmap(IconWidth, IconHeight, 1, 1, nullptr);
    HGDIOBJ previous = SelectObject(monochrome, plane);
    DrawEntryIcon(monochrome, 0, 0, 0, ILD_NORMAL, MenuBackColor);
    SelectObject(monochrome, previous);
    DeleteObject(plane);
    DeleteDC(monochrome);
}

// The shell fills its list as icons are asked for: a drive's, a folder's, some files'.
void FillSmallImageList()
{
    for (const char* kind : { "C:\\", "folder", "a.txt", "a.bat", "a.ini", "a.exe" }) {
        SHFILEINFOA info = {};
        DWORD attributes = std::strcmp(kind, "folder") == 0 ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        UINT flags = SHGFI_SYSICONINDEX | SHGFI_SMALLICON | (kind[1] == ':' ? 0 : SHGFI_USEFILEATTRIBUTES);
        SHGetFileInfoA(kind, attributes, &info, sizeof info, flags);
    }
}

class CascadeDrawing : public CascadeFixture {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        std::vector<std::string> entries = { "draw\\", "draw\\alpha\\", "draw\\alpha\\inside\\", "draw\\beta\\",
                                             "draw\\zslow\\", "empty\\", "columns\\", "ghosts\\",
                                             "ghosts\\hidden\\", "ghosts\\shown\\" };
        char name[64];
        for (int i = 0; i < SlowFolderFiles; ++i) {
            std::snprintf(name, sizeof name, "draw\\zslow\\f%04d.txt", i);
            entries.push_back(name);
        }
        for (int i = 0; i < ColumnFolders; ++i) {
            std::snprintf(name, sizeof name, "columns\\c%02d\\", i);
            entries.push_back(name);
            entries.push_back(std::string(name) + "sub\\");
        }
        root = KeptFixtureFolder("cascade-drawing", entries, { "ghosts\\hidden" });
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    void SetUp() override
    {
        CascadeFixture::SetUp();
        ASSERT_TRUE(driver.Start());
    }

    static std::string root;
};

std::string CascadeDrawing::root;

TEST_F(CascadeDrawing, HighlightIconAndQuestionMark)
{
    SettingsChange slowly(shell_test::ListOnlyPrograms);
    ASSERT_TRUE(driver.OpenCascade(root + "\\draw"));
    MenuLevel* level = CascadeDriver::Level(1);
    HMENU menu = level->menu;
    ASSERT_EQ(CascadeDriver::EntryNames(menu), (std::vector<std::string>{ "alpha", "beta", "zslow", "", root }));
    // zslow's children test reads thousands of file names: its "?" stays a while
    ASSERT_TRUE(WaitFor([&] {
        return CascadeDriver::RecordAt(menu, 0)->examined && CascadeDriver::RecordAt(menu, 1)->examined;
    }, SettleTimeoutMs));
    ASSERT_TRUE(driver.Highlight(1, 0));
    RECT alpha = EntryRect(menu, 0), beta = EntryRect(menu, 1), zslow = EntryRect(menu, 2);
    SCOPED_TRACE("alpha " + RectText(alpha) + ", beta " + RectText(beta) + ", zslow " + RectText(zslow));
    // measured on the menu font: the widest name (the parent's path) sets the width
    for (const RECT& entry : { alpha, beta, zslow })
        EXPECT_EQ(entry.bottom - entry.top, ItemHeight) << RectText(entry);
    SIZE widest = {};
    GetTextExtentPoint32A(MenuDC, root.c_str(), int(root.size()), &widest);
    EXPECT_GE(alpha.right - alpha.left, widest.cx + IconWidth + 15) << "the parent entry's path does not fit";
    RECT zslowMark = Area(zslow.right - ItemHeight, zslow.top, zslow.right - 4, zslow.bottom);
    RECT betaMark = Area(beta.right - ItemHeight, beta.top, beta.right - 4, beta.bottom);
    // the examined entries' squares are repainted when the menu gets to it
    ScreenImage shot;
    ASSERT_TRUE(WaitFor([&] {
        return CaptureScreen("cascade-highlight", shot) && shot.CountOtherThan(betaMark, MenuBackColor) == 0;
    }, SettleTimeoutMs)) << "an empty folder shows something at its right end";
    ASSERT_EQ(CascadeDriver::RecordAt(menu, 2)->examined, 0) << "zslow was examined before the screenshot";
    // between the icon and the text: only the background
    int gapX = alpha.left + IconWidth + 3;
    RECT selectedGap = Area(gapX, alpha.top + 1, gapX + 1, alpha.bottom - 1);
    RECT plainGap = Area(gapX, beta.top + 1, gapX + 1, beta.bottom - 1);
    EXPECT_EQ(shot.CountOtherThan(selectedGap, HighlightBackColor), 0)
        << "the highlighted entry is not on the highlight colour; seen " << std::hex << shot.At(gapX, alpha.top + 2);
    EXPECT_EQ(shot.CountOtherThan(plainGap, MenuBackColor), 0)
        << "a plain entry is not on the menu colour; seen " << std::hex << shot.At(gapX, beta.top + 2);
    // highlighted text is drawn in the highlight text colour
    RECT selectedText = Area(alpha.left + IconWidth + 5, alpha.top, alpha.left + IconWidth + 40, alpha.bottom);
    EXPECT_GT(shot.CountOf(selectedText, HighlightTextColor), 5) << "no text in the highlight text colour";

    // the icon starts 2 pixels in from the left and is centred vertically
    for (const RECT& entry : { alpha, beta }) {
        COLORREF back = shot.At(gapX, entry.top + 2);
        RECT margin = Area(entry.left, entry.top + IconOffsetY, entry.left + 2, entry.top + IconOffsetY + IconHeight);
        RECT icon = Area(entry.left + 2, entry.top + IconOffsetY, entry.left + 2 + IconWidth,
                         entry.top + IconOffsetY + IconHeight);
        EXPECT_EQ(shot.CountOtherThan(margin, back), 0) << "something drawn left of the icon in " << RectText(entry);
        EXPECT_GT(shot.CountOtherThan(icon, back), IconWidth * IconHeight / 8) << "no icon in " << RectText(icon);
    }

    // "?" at the right end of the entry not yet examined
    EXPECT_GT(shot.CountOf(zslowMark, MenuTextColor), 3) << "no \"?\" on the entry not yet examined";
    RECT zslowRightOfMark = Area(zslow.right - 4, zslow.top + 1, zslow.right, zslow.bottom - 1);
    EXPECT_EQ(shot.CountOtherThan(zslowRightOfMark, MenuBackColor), 0) << "the \"?\" reaches past right - 5";

    // once examined, the "?" gives way (zslow's files are all filtered out: no arrow)
    ASSERT_TRUE(driver.WaitForExamined(1, 2 * SettleTimeoutMs));
    ASSERT_TRUE(WaitFor([&] {
        ScreenImage later;
        return CaptureScreen("cascade-examined", later) && later.CountOtherThan(zslowMark, MenuBackColor) == 0;
    }, SettleTimeoutMs)) << "the \"?\" stayed after the entry was examined";
    // the screenshot is also a test product: the entry with a submenu shows the system's arrow
    ScreenImage examined;
    ASSERT_TRUE(CaptureScreen("cascade-examined", examined));
    RECT alphaArrow = Area(alpha.right - ItemHeight, alpha.top, alpha.right, alpha.bottom);
    EXPECT_GT(examined.CountOf(alphaArrow, HighlightTextColor), 3) << "no submenu arrow on the highlighted alpha";
}

TEST_F(CascadeDrawing, AHiddenItemsIconIsBlendedWithTheMenuColour)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\ghosts"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    ASSERT_EQ(CascadeDriver::EntryNames(menu)[0], "hidden");
    ASSERT_EQ(CascadeDriver::EntryNames(menu)[1], "shown");
    MenuItem* hidden = CascadeDriver::RecordAt(menu, 0);
    MenuItem* shown = CascadeDriver::RecordAt(menu, 1);
    ASSERT_TRUE(hidden->flags & GhostedItem) << "the shell does not mark the hidden folder: " << std::hex << hidden->flags;
    ASSERT_EQ(hidden->icon, shown->icon) << "both are plain folders";
    ASSERT_TRUE(driver.Highlight(1, 2));   // the separator: neither icon is highlighted
    ScreenImage shot;
    ASSERT_TRUE(CaptureScreen("cascade-ghosted", shot));
    RECT a = EntryRect(menu, 0), b = EntryRect(menu, 1);
    int differing = 0, hiddenNearerBack = 0;
    auto distance = [](COLORREF x, COLORREF y) {
        return std::abs(GetRValue(x) - GetRValue(y)) + std::abs(GetGValue(x) - GetGValue(y)) +
               std::abs(GetBValue(x) - GetBValue(y));
    };
    for (int dy = 0; dy < IconHeight; ++dy)
        for (int dx = 0; dx < IconWidth; ++dx) {
            COLORREF pale = shot.At(a.left + 2 + dx, a.top + IconOffsetY + dy);
            COLORREF plain = shot.At(b.left + 2 + dx, b.top + IconOffsetY + dy);
            if (pale != plain) {
                ++differing;
                hiddenNearerBack += distance(pale, MenuBackColor) < distance(plain, MenuBackColor) ? 1 : 0;
            }
        }
    EXPECT_GT(differing, IconWidth * IconHeight / 8) << "the hidden folder's icon is drawn like the other";
    EXPECT_GT(hiddenNearerBack, differing * 3 / 4) << "the hidden icon is not paler towards the menu colour";
}

TEST_F(CascadeDrawing, SeparatorIsEtchedAndEmptyIsEmbossed)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\empty"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    ASSERT_EQ(CascadeDriver::EntryNames(menu), (std::vector<std::string>{ "(Empty)", "", root }));
    ASSERT_TRUE(driver.Highlight(1, 2));
    ScreenImage shot;
    ASSERT_TRUE(CaptureScreen("cascade-empty", shot));
    RECT separator = EntryRect(menu, 1);
    SCOPED_TRACE("separator " + RectText(separator));
    EXPECT_EQ(separator.bottom - separator.top, 7) << "a separator measures 7 pixels high";
    COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    LONG width = separator.right - separator.left;
    RECT dark = Area(separator.left + 2, separator.top + 2, separator.right - 2, separator.top + 3);
    RECT bright = Area(separator.left + 2, separator.top + 3, separator.right - 2, separator.top + 4);
    EXPECT_GE(shot.CountOf(dark, shadow), width - 6) << "no shadow line 2 pixels below the top";
    EXPECT_GE(shot.CountOf(bright, light), width - 6) << "no light line under the shadow line";
    RECT above = Area(separator.left + 2, separator.top, separator.right - 2, separator.top + 2);
    EXPECT_EQ(shot.CountOtherThan(above, MenuBackColor), 0) << "something drawn above the etched line";

    RECT empty = EntryRect(menu, 0);
    RECT text = Area(empty.left + IconWidth + 5, empty.top, empty.right, empty.bottom);
    int shadowPixels = shot.CountOf(text, shadow), lightPixels = shot.CountOf(text, light);
    EXPECT_GT(shadowPixels, 10) << "no dark copy of \"(Empty)\"";
    EXPECT_GT(lightPixels, 3) << "no light copy of \"(Empty)\" under it";
    // the light copy sits one pixel right and down: its pixel right-below a dark one
    int offsetPairs = 0;
    for (LONG y = text.top; y < text.bottom - 1; ++y)
        for (LONG x = text.left; x < text.right - 1; ++x)
            offsetPairs += shot.At(x, y) == shadow && shot.At(x + 1, y + 1) == light ? 1 : 0;
    EXPECT_GT(offsetPairs, 3) << "the light copy is not offset by one pixel";
    RECT iconBox = Area(empty.left, empty.top, empty.left + IconWidth + 4, empty.bottom);
    EXPECT_EQ(shot.CountOtherThan(iconBox, MenuBackColor), 0) << "\"(Empty)\" is drawn with an icon";
}

TEST_F(CascadeDrawing, APopupBesideItsEntryStaysWhereTheSystemPutIt)
{
    SettingsChange noParent([](SettingsRecord& s) { s.IncludeParent = 0; });
    ItemsPerColumn = 4;
    ASSERT_TRUE(driver.OpenCascade(root + "\\columns"));
    MenuLevel* levelOne = CascadeDriver::Level(1);
    ASSERT_TRUE(driver.WaitForExamined(1));
    ASSERT_TRUE(driver.OpenEntry(1, 1));   // second entry of the first of three columns
    MenuLevel* levelTwo = CascadeDriver::Level(2);
    ASSERT_TRUE(WaitFor([&] { return levelTwo->menuWindow.load() != nullptr; }, SettleTimeoutMs));
    RECT selected = levelOne->selectedRect;
    RECT entry = EntryRect(levelOne->menu, 1);
    EXPECT_EQ(selected.left, entry.left) << "selectedRect " << RectText(selected) << ", entry " << RectText(entry);
    EXPECT_EQ(selected.top, entry.top);
    EXPECT_EQ(selected.right, entry.right);
    RECT popup;
    GetWindowRect(levelTwo->menuWindow, &popup);
    EXPECT_LE(std::abs(popup.left - selected.right), IconWidth)
        << "the popup " << RectText(popup) << " is not beside " << RectText(selected);
}

// The placement rule on real windows: a popup window drawn for level 2 whose
// first record is painted while it lies away from the parent's highlighted
// entry is moved until its right edge meets that entry's left edge, and kept
// on the work area of its monitor where that would push it off.
TEST_F(CascadeDrawing, APopupAwayFromItsEntryMovesBesideIt)
{
    driver.Stop();
    constexpr int PopupWidth = 120, PopupHeight = 60;
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({ 0, 0 }, MONITOR_DEFAULTTOPRIMARY), &monitor));
    const RECT work = monitor.rcWork;
    ModelFixture model;
    MenuLevel& parent = model.AddLevel(1, std::vector<LPCITEMIDLIST>{ nullptr });
    MenuLevel& level = model.AddLevel(2, std::vector<LPCITEMIDLIST>{ nullptr });
    lstrcpyA(level.items[0].name, "child");
    const RECT middleEntry = { 300, 200, 400, 218 };
    const RECT leftEdgeEntry = { work.left + 20, 200, work.left + 120, 218 };
    struct Case { const char* what; RECT entry; POINT at; bool moves; POINT to; } cases[] = {
        { "far right and lower", middleEntry, { 700, 400 }, true, { middleEntry.left - PopupWidth, 400 } },
        { "left, away by more than an icon's width", middleEntry, { 10, 150 }, true,
          { middleEntry.left - PopupWidth, 150 } },
        { "within an icon's width of the entry", middleEntry, { 400 + IconWidth / 2, 150 }, false, {} },
        { "beside an entry at the work area's left edge", leftEdgeEntry, { 700, 400 }, true, { work.left, 400 } },
        { "reaching below the work area", middleEntry, { 700, work.bottom - PopupHeight / 2 }, true,
          { middleEntry.left - PopupWidth, work.bottom - PopupHeight } },
    };
    for (const Case& c : cases) {
        parent.selectedRect = c.entry;
        HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP | WS_VISIBLE, c.at.x, c.at.y,
                                      PopupWidth, PopupHeight, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        OwnMenuActive = true;
        HDC dc = GetDC(window);
        DRAWITEMSTRUCT request = {};
        request.CtlType = ODT_MENU;
        request.itemID = FirstCommandId;
        request.itemData = MakeItemCommandId(2, 0);
        request.hDC = dc;
        request.rcItem = { 0, 0, PopupWidth, ItemHeight };
        EXPECT_TRUE(DrawEntry(&request));
        ReleaseDC(window, dc);
        OwnMenuActive = false;
        RECT after;
        GetWindowRect(window, &after);
        EXPECT_EQ(level.menuWindow.load(), window);
        if (c.moves) {
            EXPECT_EQ(after.left, c.to.x) << c.what << ": " << RectText(after);
            EXPECT_EQ(after.top, c.to.y) << c.what << ": " << RectText(after);
            EXPECT_EQ(after.right - after.left, PopupWidth) << c.what << ": the size changed";
            EXPECT_EQ(after.bottom - after.top, PopupHeight) << c.what << ": the size changed";
        } else {
            EXPECT_EQ(after.left, c.at.x) << c.what << ": a popup beside its entry was moved: " << RectText(after);
        }
        DestroyWindow(window);
    }
}

// An entry's icon is drawn once per icon, style and background and copied
// afterwards: the copy must be the very pixels ImageList_DrawEx gives in
// place, for every style an entry uses, in both colours, also once the kept
// icons outnumber the room for them and earlier ones are drawn again, and
// after a first drawing into a bitmap of another format.
TEST_F(CascadeDrawing, AKeptIconIsTheIconDrawnInPlace)
{
    const UINT styles[] = { ILD_NORMAL, INDEXTOOVERLAYMASK(2), INDEXTOOVERLAYMASK(1), ILD_BLEND50 };
    const COLORREF backs[] = { MenuBackColor, HighlightBackColor };
    constexpr int Icons = 5;
    static_assert(Icons * 4 * 2 > KeptIconCount, "as many icons as the room kept for them");
    FillSmallImageList();
    ASSERT_GE(ImageList_GetImageCount(SmallImageList), Icons);
    SIZE size = { IconWidth, IconHeight };
    RECT whole = { 0, 0, IconWidth, IconHeight };
    auto drawn = [&](bool kept, int icon, UINT style, COLORREF back) {
        MemoryCanvas canvas(size, MenuFont);
        SetBkColor(canvas.Dc(), back);
        ExtTextOutA(canvas.Dc(), 0, 0, ETO_OPAQUE, &whole, "", 0, nullptr);
        if (kept)
            DrawEntryIcon(canvas.Dc(), 0, 0, icon, style, back);
        else
            ImageList_DrawEx(SmallImageList, icon, canvas.Dc(), 0, 0, IconWidth, IconHeight, back, MenuBackColor,
                             style);
        return canvas.Pixels();
    };
    ReleaseIconCells();
    DrawIconIntoMonochrome();
    for (int round = 0; round < 2; ++round) {
        for (int icon = 0; icon < Icons; ++icon)
            for (UINT style : styles)
                for (COLORREF back : backs) {
                    std::vector<COLORREF> inPlace = drawn(false, icon, style, back);
                    std::vector<COLORREF> first = drawn(true, icon, style, back);
                    std::vector<COLORREF> copied = drawn(true, icon, style, back);
                    EXPECT_EQ(first, inPlace) << "icon " << icon << ", style " << style << ", back " << back
                                              << ", round " << round << ": first drawing";
                    EXPECT_EQ(copied, inPlace) << "icon " << icon << ", style " << style << ", back " << back
                                               << ", round " << round << ": copy";
                }
    }
    ReleaseIconCells();
}

// A window's DC has the display's format, which is read once per paint: the
// kept icon drawn on a window is the icon drawn in place there, also right
// after a first drawing into a bitmap of another format, and at a new paint.
TEST_F(CascadeDrawing, AKeptIconOnAWindowIsTheIconDrawnInPlace)
{
    constexpr int Icons = 5;
    FillSmallImageList();
    ASSERT_GE(ImageList_GetImageCount(SmallImageList), Icons);
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0,
                                  2 * IconWidth, IconHeight, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    UpdateWindow(window);
    HDC dc = GetDC(window);
    RECT whole = { 0, 0, 2 * IconWidth, IconHeight };
    auto pixelsAt = [&](int left) {
        std::vector<COLORREF> pixels;
        for (int y = 0; y < IconHeight; ++y)
            for (int x = 0; x < IconWidth; ++x)
                pixels.push_back(GetPixel(dc, left + x, y));
        return pixels;
    };
    const char* const rounds[] = { "the first paint", "after a monochrome bitmap", "a new paint" };
    ReleaseIconCells();
    for (int round = 0; round < 3; ++round) {
        if (round == 1)
            DrawIconIntoMonochrome();
        if (round == 2)
            PaintStarts();
        for (int icon = 0; icon < Icons; ++icon) {
            SetBkColor(dc, MenuBackColor);
            ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &whole, "", 0, nullptr);
            ImageList_DrawEx(SmallImageList, icon, dc, 0, 0, IconWidth, IconHeight, MenuBackColor, MenuBackColor,
                             ILD_NORMAL);
            DrawEntryIcon(dc, IconWidth, 0, icon, ILD_NORMAL, MenuBackColor);
            EXPECT_EQ(pixelsAt(IconWidth), pixelsAt(0)) << "icon " << icon << ", " << rounds[round];
        }
    }
    ReleaseDC(window, dc);
    DestroyWindow(window);
    ReleaseIconCells();
}

} // namespace
