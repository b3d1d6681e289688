// Names in scripts the ANSI code page lacks (Greek, Cyrillic, CJK, emoji
// outside the basic plane): which records keep a wide name, the order of the
// entries, what the screen shows, the help text, and that such an entry opens
// and shows its own menu.
#include "commands/item_context_menu.h"
#include "menus/entry_metrics.h"
#include "menus/shown_name.h"
#include "menus/sort_rule.h"
#include "server/handler_object.h"
#include "base/module_state.h"
#include "shell/item_description.h"
#include "tests/host/ansi_text.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/grabbed_pointer.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/memory_canvas.h"
#include "tests/support/model_fixture.h"
#include "tests/support/open_recorder.h"
#include "tests/support/screen_image.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int WatchdogSeconds = 300;
constexpr DWORD TimeoutMs = 15000;
constexpr char MenuWindowClass[] = "#32768";
constexpr int LongNameBytes = 255;

// The fixture's names: each file below is "<name>.tltest", each folder as it
// is. The two pairs differ only in one character the code page lacks. The
// menu font has Cyrillic glyphs but none for Greek, CJK or emoji, which
// ExtTextOutW draws as boxes: the pair that must look different is Cyrillic.
const std::vector<std::wstring> FolderNames = { L"Ελληνικά", L"Кириллица" };
// Inside the Greek folder.
const std::wstring ChildName = L"μέσα";
// The smile names differ only in their second UTF-16 unit, DE00 against DE01 after the same D83D.
// The first file and the first folder are picked by index in the tests below, so a new name should
// not go in front of them.
const std::vector<std::wstring> FileNames = {
    L"漢字の名前.tltest",
    L"pair-\u0416.tltest",
    L"pair-\u0429.tltest",
    L"smile-\U0001F600.tltest",
    L"smile-\U0001F601.tltest",
    L"plain.tltest",
    L"Zeta.tltest",
};

// The longest name with a character outside the code page that Wine's
// folders take: NTFS would take 255 UTF-16 units, but the host's file system
// stores at most 255 bytes of UTF-8, and the Cyrillic letter needs two. Mostly
// narrow letters, so that the entry fits on the screen.
std::wstring LongName()
{
    std::wstring name = L"\u0416";
    std::wstring extension = L".tltest";
    // The extension takes 7 bytes and the Cyrillic letter 2, which leaves 255 - 2 - 7 = 246
    // letters i. The result is 255 bytes of UTF-8 but 254 UTF-16 units.
    name.append(size_t(LongNameBytes - 2) - extension.size(), L'i');
    return name + extension;
}

std::string Utf8(const std::wstring& wide)
{
    // A length of -1 makes the count include the terminator, so even an empty name gives 1 byte
    // and the buffer is never empty. The terminator is written into the string and then taken off
    // by the resize below.
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string text(size_t(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], bytes, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

bool IsAscii(const std::wstring& name)
{
    // Within this fixture a name that isn't plain ASCII is one that the code page can't hold, so
    // this decides which records should have a wide name.
    return std::all_of(name.begin(), name.end(), [](WCHAR c) { return c < 0x80; });
}

std::wstring ShownText(const MenuItem& record)
{
    // Both kinds of name come back as wide text, so that callers compare them alike. The length is
    // taken from the shown name and not from a terminator.
    ShownName name = EntryShownName(record);
    return name.wide ? std::wstring(name.wide, size_t(name.length))
                     : WideFromAnsi(std::string(name.ansi, size_t(name.length)));
}

// Both types are 16 bits wide on Windows. The pointer is into the string itself and holds only
// while that string lives unchanged.
const char16_t* Units(const std::wstring& text) { return reinterpret_cast<const char16_t*>(text.c_str()); }

// The entry texts of a menu, as their records show them.
std::vector<std::wstring> ShownTexts(HMENU menu)
{
    std::vector<std::wstring> texts;
    for (int p = 0, count = GetMenuItemCount(menu); p < count; ++p) {
        MenuItem* record = CascadeDriver::RecordAt(menu, p);
        texts.push_back(record ? ShownText(*record) : L"<no record>");
    }
    return texts;
}

int PositionOfShown(HMENU menu, const std::wstring& text)
{
    std::vector<std::wstring> texts = ShownTexts(menu);
    auto found = std::find(texts.begin(), texts.end(), text);
    return found == texts.end() ? -1 : int(found - texts.begin());
}

// `root` gets the folders and files of the names, `longRoot` the long name.
void CreateWideTree(const std::wstring& root, const std::wstring& longRoot)
{
    // The wide calls are needed here, since the ANSI ones would turn these names into question
    // marks. The Greek folder has to exist before its child is made in it.
    for (const std::wstring& folder : FolderNames)
        CreateDirectoryW((root + L"\\" + folder).c_str(), nullptr);
    CreateDirectoryW((root + L"\\" + FolderNames[0] + L"\\" + ChildName).c_str(), nullptr);
    std::vector<std::wstring> files;
    for (const std::wstring& file : FileNames)
        files.push_back(root + L"\\" + file);
    // The long name has a folder of its own: a menu is as wide as its widest entry, and this one
    // would stretch every entry of the other folder.
    files.push_back(longRoot + L"\\" + LongName());
    for (const std::wstring& file : files) {
        HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
        // A fatal failure returns from this helper only, not from its caller.
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << Utf8(file);
        CloseHandle(handle);
    }
}

// What ExtTextOutW draws for `text` in an entry of `size` on the menu's
// colours (or the highlight's) and font, at the place the entry's text starts.
std::vector<COLORREF> DrawnByExtTextOutW(const std::wstring& text, SIZE size, bool highlighted = false)
{
    // The reference uses the cascade's own font and colours as they are at the time of the call,
    // so it follows the system's settings instead of fixed values.
    MemoryCanvas canvas(size, MenuFont);
    HDC dc = canvas.Dc();
    SetTextColor(dc, highlighted ? HighlightTextColor : MenuTextColor);
    SetBkColor(dc, highlighted ? HighlightBackColor : MenuBackColor);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    RECT rect = { 0, 0, size.cx, size.cy };
    // ETO_OPAQUE fills the whole rectangle with the background colour before the text is drawn, so
    // the pixels between the letters are defined too. The icon's place stays plain background,
    // which is why the comparison leaves it out.
    ExtTextOutW(dc, IconWidth + EntryGapsAt(SystemDpi).textGap, TextOffsetY, ETO_OPAQUE, &rect, text.c_str(),
                UINT(text.size()), nullptr);
    return canvas.Pixels();
}

// Pixels of the entry's text area (from the text's start to the square of the
// "?" or arrow) that differ between the screenshot and `drawn`; `compared`
// counts those on the screen.
int DifferingPixels(const ScreenImage& shot, const RECT& entry, const std::vector<COLORREF>& drawn,
                    int* compared = nullptr)
{
    // The reference is read row by row with the entry's width: in an entry 200 wide, x 30 in row 2
    // is element 430. It must therefore have been drawn at exactly the entry's size.
    LONG width = entry.right - entry.left;
    int differing = 0, seen = 0;
    for (LONG y = 0; y < entry.bottom - entry.top; ++y)
        for (LONG x = IconWidth + EntryGapsAt(SystemDpi).textGap; x < width - ItemHeight; ++x) {
            // Pixels outside the screenshot are skipped and not counted as different. An entry
            // wholly off the screen would thus give 0, and a caller that needs to rule this out
            // asks for the compared count.
            if (!shot.Contains(entry.left + x, entry.top + y))
                continue;
            ++seen;
            differing += shot.At(entry.left + x, entry.top + y) != drawn[size_t(y * width + x)] ? 1 : 0;
        }
    if (compared)
        *compared = seen;
    return differing;
}

std::vector<std::wstring> ClipboardFilesWide()
{
    std::vector<std::wstring> files;
    // A clipboard that can't be opened gives the same empty list as one without files.
    if (!OpenClipboard(nullptr))
        return files;
    if (HANDLE data = GetClipboardData(CF_HDROP)) {
        // The handle stays the clipboard's property, so it isn't freed here, and the paths are
        // copied out before the clipboard is closed.
        HDROP drop = static_cast<HDROP>(data);
        // The index 0xFFFFFFFF asks DragQueryFileW for the number of files instead of a path.
        for (UINT i = 0, count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0); i < count; ++i) {
            WCHAR path[1024] = L"";
            DragQueryFileW(drop, i, path, 1024);
            files.push_back(path);
        }
    }
    CloseClipboard();
    return files;
}

BOOL CALLBACK FindMenuWindow(HWND window, LPARAM result)
{
    char name[16] = "";
    GetClassNameA(window, name, sizeof name);
    // Returning TRUE goes on to the next window, FALSE below ends the search at the first match. A
    // class name longer than the buffer is cut to 15 characters and still can't equal the 6
    // characters looked for.
    if (lstrcmpA(name, MenuWindowClass) != 0 || !IsWindowVisible(window))
        return TRUE;
    *reinterpret_cast<HWND*>(result) = window;
    return FALSE;
}

HWND MenuWindowOfThread(DWORD thread)
{
    HWND found = nullptr;
    // The return value is of no use here, as it is FALSE also when the callback stops at a match.
    // The result is read from found, which stays null without one.
    EnumThreadWindows(thread, FindMenuWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

class CascadeNames : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        root = FreshFixtureFolder("cascade-names");
        // The open records get a folder beside the listed tree, so that files written there never
        // appear as entries of the cascade.
        records = FreshFixtureFolder("cascade-names-records");
        BuildTree(root, { "names\\", "long\\" });
        CreateWideTree(WideFromAnsi(root + "\\names"), WideFromAnsi(root + "\\long"));
    }
    static void TearDownTestSuite()
    {
        CascadeDriver::FinishSuite();
        RemoveTree(root);
        RemoveTree(records);
    }

    void SetUp() override
    {
        ListFilesWith("tltest");
        ASSERT_TRUE(IsNT) << "Wine reports Windows NT";
        ASSERT_TRUE(driver.Start());
    }
    void TearDown() override
    {
        driver.Stop();
        // Undoes the change made by the Windows 9x case, after the driver has stopped, so that the
        // next test starts in NT mode again.
        IsNT = true;
    }

    // The names the fixture folder's entries show, in the rule's order.
    static std::vector<std::wstring> SortedByTheRule()
    {
        // Folders and files are sorted apart and then joined, because the cascade lists the
        // folders first. The predicate is true only for a result below zero, as std::sort needs a
        // strict order.
        auto byRule = [](const std::wstring& a, const std::wstring& b) {
            return CompareNamesAscii(Units(a), Units(b)) < 0;
        };
        std::vector<std::wstring> folders = FolderNames, files = FileNames;
        std::sort(folders.begin(), folders.end(), byRule);
        std::sort(files.begin(), files.end(), byRule);
        folders.insert(folders.end(), files.begin(), files.end());
        return folders;
    }

    // The cascade of the names folder with the entry showing `name` highlighted.
    ::testing::AssertionResult HighlightInNames(const std::wstring& name)
    {
        ::testing::AssertionResult opened = driver.OpenCascade(root + "\\names");
        if (!opened)
            return opened;
        int position = PositionOfShown(CascadeDriver::Level(1)->menu, name);
        if (position < 0)
            return ::testing::AssertionFailure() << "no entry shows " << Utf8(name);
        return driver.Highlight(1, position);
    }

    static std::string root, records;
    ComScope com;
    CascadeDriver driver;
};

std::string CascadeNames::root;
std::string CascadeNames::records;

TEST_F(CascadeNames, OnlyNamesThatLostCharactersKeepAWideNameAndTheEntriesSortByItByTheRule)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    std::vector<std::wstring> shown = ShownTexts(menu);
    std::vector<std::wstring> expected = SortedByTheRule();
    // The two extra entries are the separator and the parent. The check also guards the range
    // copied below, which would otherwise run past the end of a shorter list.
    ASSERT_GE(shown.size(), expected.size() + 2) << "the separator and the parent entry are missing";
    std::vector<std::wstring> listed(shown.begin(), shown.begin() + long(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(Utf8(listed[i]), Utf8(expected[i])) << "position " << i;
    for (size_t p = 0; p < expected.size(); ++p) {
        MenuItem* record = CascadeDriver::RecordAt(menu, int(p));
        ASSERT_NE(record, nullptr);
        if (IsAscii(expected[p]))
            EXPECT_EQ(record->wideName, nullptr) << Utf8(expected[p]) << ": an ANSI name needs no wide copy";
        else
            EXPECT_NE(record->wideName, nullptr) << Utf8(expected[p]) << " is shown by its ANSI name";
    }
}

TEST_F(CascadeNames, WideNamesAreDrawnAsExtTextOutWDrawsThem)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    ASSERT_TRUE(driver.WaitForExamined(1));
    int plain = PositionOfShown(menu, L"plain.tltest");
    ASSERT_GE(plain, 0);
    // The highlight goes to an ASCII name, which the loop below skips. Each entry compared is
    // therefore drawn in the normal menu colours, the ones the reference uses by default.
    ASSERT_TRUE(driver.Highlight(1, plain));
    ScreenImage shot;
    ASSERT_TRUE(CaptureScreen("cascade-names", shot));
    std::vector<std::vector<COLORREF>> pair;
    for (const std::wstring& name : SortedByTheRule()) {
        if (IsAscii(name))
            continue;
        SCOPED_TRACE(Utf8(name));
        int position = PositionOfShown(menu, name);
        ASSERT_GE(position, 0);
        RECT entry = {};
        ASSERT_TRUE(MenuItemScreenRect(menu, position, &entry));
        SIZE size = { entry.right - entry.left, entry.bottom - entry.top };
        std::vector<COLORREF> wide = DrawnByExtTextOutW(name, size);
        EXPECT_EQ(DifferingPixels(shot, entry, wide), 0) << "the entry is not drawn as ExtTextOutW draws its name";
        // the ANSI name would show question marks: it must look different
        const MenuItem* record = CascadeDriver::RecordAt(menu, position);
        std::vector<COLORREF> ansi = DrawnByExtTextOutW(WideFromAnsi(record->name), size);
        // Where both texts happen to give the same picture, the screen can't tell them apart and
        // nothing more is asked of it.
        if (ansi != wide) {
            EXPECT_GT(DifferingPixels(shot, entry, ansi), 0) << "the entry shows its ANSI name";
        }
        if (name.compare(0, 5, L"pair-") == 0)
            pair.push_back(wide);
    }
    // The two references are compared with each other, not with the screen. The loop has already
    // matched each of them to its entry, so a difference here is a difference on the screen.
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_NE(pair[0], pair[1]) << "the two names that differ in one Cyrillic letter look the same";
}

// A wide-named folder opens: its popup lists its wide-named child, drawn as
// ExtTextOutW draws it.
TEST_F(CascadeNames, AWideNamedFolderOpensIntoItsWideNamedChild)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    ASSERT_TRUE(driver.WaitForExamined(1));
    int greek = PositionOfShown(menu, FolderNames[0]);
    ASSERT_GE(greek, 0);
    ASSERT_TRUE(driver.OpenEntry(1, greek));
    HMENU inner = CascadeDriver::Level(2)->menu;
    std::vector<std::wstring> shown = ShownTexts(inner);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(Utf8(shown[0]), Utf8(ChildName));
    ASSERT_TRUE(driver.WaitForExamined(2));
    ScreenImage shot;
    ASSERT_TRUE(CaptureScreen("cascade-wide-folder", shot));
    RECT entry = {};
    ASSERT_TRUE(MenuItemScreenRect(inner, 0, &entry));
    // Opening the popup can leave its first entry highlighted. The state is read from the menu, so
    // that the reference gets the matching colours either way.
    bool highlighted = HighlightedMenuItem(inner) == 0;
    std::vector<COLORREF> drawn =
        DrawnByExtTextOutW(ChildName, { entry.right - entry.left, entry.bottom - entry.top }, highlighted);
    EXPECT_EQ(DifferingPixels(shot, entry, drawn), 0) << "the child is not drawn as ExtTextOutW draws its name";
}

TEST_F(CascadeNames, TheLongestWideNameIsKeptAndDrawnWhole)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\long"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    // The folder holds one file, so the entry is at 0 and the separator at 1. This takes the
    // highlight off the long name, which is then drawn in the normal colours.
    ASSERT_TRUE(driver.Highlight(1, 1));   // the separator
    MenuItem* record = CascadeDriver::RecordAt(menu, 0);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->wideName, nullptr);
    EXPECT_EQ(Utf8(record->wideName), Utf8(LongName())) << "the wide name was cut";
    RECT entry = {};
    ASSERT_TRUE(MenuItemScreenRect(menu, 0, &entry));
    ScreenImage shot;
    ASSERT_TRUE(CaptureScreen("cascade-long-name", shot));
    int compared = 0;
    std::vector<COLORREF> drawn = DrawnByExtTextOutW(LongName(), { entry.right - entry.left, entry.bottom - entry.top });
    EXPECT_EQ(DifferingPixels(shot, entry, drawn, &compared), 0);
    // Since pixels off the screen are skipped, no difference could also mean that hardly anything
    // was compared. More than half of the text area has to have been on the screen.
    EXPECT_GT(compared, (entry.right - entry.left - IconWidth - 5 - ItemHeight) * (entry.bottom - entry.top) / 2)
        << "most of the entry is off the screen";
}

TEST_F(CascadeNames, TheHelpTextIsTheWideParsingName)
{
    ContextMenuHandler* handler = new ContextMenuHandler;
    handler->AddRef();
    std::wstring folder = WideFromAnsi(root + "\\names\\") + FolderNames[0];
    // Made beside the names folder and not in it, so that the other tests' listings don't change.
    std::wstring smile = WideFromAnsi(root + "\\") + L"\U0001F600";
    CreateDirectoryW(smile.c_str(), nullptr);
    LPITEMIDLIST list = nullptr, smileList = nullptr;
    ASSERT_EQ(DesktopFolder->ParseDisplayName(nullptr, nullptr, &folder[0], nullptr, &list, nullptr), S_OK);
    ASSERT_EQ(DesktopFolder->ParseDisplayName(nullptr, nullptr, &smile[0], nullptr, &smileList, nullptr), S_OK);
    ModelFixture model;
    model.AddLevel(3, std::vector<LPCITEMIDLIST>{ list, smileList });
    // The handler takes the entry it describes from CurrentItemId: both calls below pass 0 as the
    // command, and only this value selects entry 0 or entry 1 of level 3.
    CurrentItemId = MakeItemCommandId(3, 0);
    WCHAR text[MAX_PATH];
    EXPECT_EQ(handler->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<LPSTR>(text), MAX_PATH), S_OK);
    EXPECT_EQ(Utf8(text), Utf8(folder));
    // cut to cchMax units with the terminator, never in the middle of a pair
    CurrentItemId = MakeItemCommandId(3, 1);
    std::wstring cut(smile.size(), L'x');
    // If the path has 20 units, a room of 20 holds 19 and the terminator. The 19th would be the
    // first half of the pair, so the text has to stop at 18. The x filling makes a missing
    // terminator visible as extra letters.
    UINT room = UINT(smile.size());   // one unit short of the pair and the terminator
    EXPECT_EQ(handler->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<LPSTR>(&cut[0]), room), S_OK);
    EXPECT_EQ(Utf8(cut.c_str()), Utf8(smile.substr(0, smile.size() - 2))) << "a surrogate pair was cut in half";
    FreeShellBlock(list);
    FreeShellBlock(smileList);
    RemoveDirectoryW(smile.c_str());
    handler->Release();
}

TEST_F(CascadeNames, AWideNamedFileOpens)
{
    // The file type is set up before the menu opens and lasts until the end of the test, so Enter
    // on the file starts the recorder.
    RecorderFileType fileType{ records };
    ASSERT_TRUE(fileType.Registered());
    std::wstring path = WideFromAnsi(root + "\\names\\") + FileNames[0];
    ASSERT_TRUE(HighlightInNames(FileNames[0]));
    ASSERT_TRUE(driver.host.PressKey(VK_RETURN));
    ASSERT_TRUE(WaitForOpenRecords(records, 1, TimeoutMs)) << "the recorder never ran";
    std::vector<OpenRecord> opened = ReadOpenRecords(records);
    ASSERT_EQ(opened.size(), 1u);
    // The argument is compared in full as UTF-8, so a path that went through the ANSI code page
    // would show question marks and fail.
    EXPECT_EQ(opened[0].argument, Utf8(path));
    EXPECT_TRUE(driver.host.WaitForMenuEnd(TimeoutMs));
}

// Copy of the entry's own menu puts the file itself on the clipboard.
TEST_F(CascadeNames, AWideNamedEntryShowsItsOwnMenu)
{
    std::wstring path = WideFromAnsi(root + "\\names\\") + FileNames[0];
    ASSERT_TRUE(HighlightInNames(FileNames[0]));
    HMENU menu = CascadeDriver::Level(1)->menu;
    int position = PositionOfShown(menu, FileNames[0]);
    RECT entry = {};
    ASSERT_TRUE(MenuItemScreenRect(menu, position, &entry));
    // Emptied first, so that a file left from earlier can't pass for the one copied here.
    OpenClipboard(nullptr);
    EmptyClipboard();
    CloseClipboard();
    driver.host.Click({ entry.left + (entry.right - entry.left) / 3, (entry.top + entry.bottom) / 2 }, true);
    ASSERT_TRUE(WaitFor([] { return PlaceholderWindows[0] != nullptr && !ItemMenuStarting; }, TimeoutMs));
    DWORD workerId = GetWindowThreadProcessId(PlaceholderWindows[0], nullptr);
    // The entry's menu runs on the thread that owns the placeholder window. The handle is opened
    // while that thread is alive, so its end can be waited for even after its id has become
    // invalid.
    HANDLE worker = OpenThread(SYNCHRONIZE, FALSE, workerId);
    ASSERT_NE(worker, nullptr);
    HWND window = nullptr;
    bool shown = WaitFor([&] { return (window = MenuWindowOfThread(workerId)) != nullptr; }, TimeoutMs);
    HMENU entryMenu = shown ? reinterpret_cast<HMENU>(SendMessageA(window, MN_GETHMENU, 0, 0)) : nullptr;
    int copy = entryMenu ? FindMenuItem(entryMenu, "Copy") : -1;
    // If Copy is missing or can't be clicked, Escape closes the menu so that the worker can end.
    // For the same reason the checks of the menu come only after the wait for the worker and the
    // closing of its handle.
    if ((copy < 0 || !ClickMenuEntry(window, copy, TimeoutMs)) && window)
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(WaitForSingleObject(worker, TimeoutMs), WAIT_OBJECT_0) << "the worker did not end";
    CloseHandle(worker);
    ASSERT_TRUE(shown) << "the entry's menu was not shown";
    ASSERT_GE(copy, 0) << "the shell's menu has no Copy";
    std::vector<std::wstring> files = ClipboardFilesWide();
    ASSERT_EQ(files.size(), 1u) << "nothing was copied";
    EXPECT_EQ(Utf8(files[0]), Utf8(path));
}

TEST_F(CascadeNames, Windows9xKeepsTheAnsiNames)
{
    // Set before the cascade opens, because the records get their names while the menu is filled.
    IsNT = false;
    ASSERT_TRUE(driver.OpenCascade(root + "\\names"));
    HMENU menu = CascadeDriver::Level(1)->menu;
    int withQuestionMarks = 0;
    for (int p = 0, count = GetMenuItemCount(menu); p < count; ++p) {
        MenuItem* record = CascadeDriver::RecordAt(menu, p);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->wideName, nullptr) << record->name;
        // A Windows file name can't contain a question mark, so one found here stands for a
        // character that the code page lacks. The count shows that the case really met such names.
        withQuestionMarks += std::string(record->name).find('?') != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(withQuestionMarks, 0) << "the fixture's names all survived the ANSI code page";
}

} // namespace
