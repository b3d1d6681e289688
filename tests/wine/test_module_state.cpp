// Start-up of the library: the real DLL's attach and detach, and the values
// its start-up computes, checked against what the platform reports.
#include "menus/entry_metrics.h"
#include "base/module_state.h"
#include "server/module_attach.h"
#include "server/server_resources.h"
#include "tests/support/import_patch.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

// Loads and unloads the built DLL, then compares the values its start-up computes with fresh
// answers from Windows. The LibraryAttach tests use the DLL file itself, one of them on a new
// thread because COM's state belongs to a thread. The StartupValues tests attach the library code
// to the test process once and read its globals. One of them replaces a shell function, runs
// detach and attach again, and repeats both without the replacement so that the following tests
// see ordinary values.
DWORD WINAPI LoadOnFreshThread(void* result)
{
    // a thread that never initialised COM loads the library; COM must still
    // be uninitialised here afterwards
    HMODULE library = LoadTreelace();
    HRESULT hr = CoInitialize(nullptr);
    *static_cast<HRESULT*>(result) = library ? hr : E_FAIL;
    if (SUCCEEDED(hr))
        CoUninitialize();
    if (library)
        FreeLibrary(library);
    return 0;
}

// One FreeLibrary has to unmap the DLL in each round, so a reference that loading alone leaves
// behind shows up at once. The later rounds check that start-up works again after a detach.
TEST(LibraryAttach, LoadsUnloadsAndLoadsAgain)
{
    for (int round = 0; round < 3; ++round) {
        HMODULE library = LoadTreelace();
        ASSERT_NE(library, nullptr) << "round " << round;
        EXPECT_NE(GetProcAddress(library, "DllCanUnloadNow"), nullptr);
        ASSERT_TRUE(FreeLibrary(library));
        EXPECT_EQ(GetModuleHandleA(BuildPath("TREELACE_DLL").c_str()), nullptr) << "round " << round;
    }
}

// CoInitialize answers S_OK on a thread without COM and S_FALSE on one where COM is already
// running, which makes the answer a probe for what loading did.
TEST(LibraryAttach, StartsNoComOnTheLoadingThread)
{
    // This value stays if the thread does not finish within the ten seconds, so a hang fails the
    // comparison below.
    HRESULT result = E_PENDING;
    HANDLE thread = CreateThread(nullptr, 0, LoadOnFreshThread, &result, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    EXPECT_EQ(result, S_OK) << "CoInitialize after loading answered " << std::hex << result
                            << " (S_FALSE means the library initialised COM under the loader lock)";
}

class StartupValues : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachLibraryCode(); }
};

TEST_F(StartupValues, PlatformFlagsAndColours)
{
    OSVERSIONINFOA version = {};
    // GetVersionExA checks this size to know which structure it was given, so it must be set
    // before the call.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    EXPECT_EQ(IsNT, version.dwPlatformId == VER_PLATFORM_WIN32_NT);

    EXPECT_EQ(MenuTextColor, GetSysColor(COLOR_MENUTEXT));
    EXPECT_EQ(MenuBackColor, GetSysColor(COLOR_MENU));
    EXPECT_EQ(HighlightTextColor, GetSysColor(COLOR_HIGHLIGHTTEXT));
    EXPECT_EQ(HighlightBackColor, GetSysColor(COLOR_HIGHLIGHT));
    // Registering a name again returns the identifier it already has, so the test can ask for the
    // format itself and compare.
    EXPECT_EQ(IdListFormat, RegisterClipboardFormatA("Shell IDList Array"));
    ASSERT_NE(ShellAllocator, nullptr);
    ASSERT_NE(DesktopFolder, nullptr);
}

// As with clipboard formats, the same name gives the same number. Registered messages lie from
// 0xC000 up, and the three must differ for a window procedure to tell them apart.
TEST_F(StartupValues, ThreeDistinctRegisteredMessages)
{
    EXPECT_EQ(OpenItemMessage, RegisterWindowMessageA("Treelace_LButtonMsg"));
    EXPECT_EQ(ItemMenuMessage, RegisterWindowMessageA("Treelace_RButtonMsg"));
    EXPECT_EQ(BusyCursorMessage, RegisterWindowMessageA("Treelace_CursorMsg"));
    EXPECT_GE(OpenItemMessage, 0xC000u);
    EXPECT_NE(OpenItemMessage, ItemMenuMessage);
    EXPECT_NE(OpenItemMessage, BusyCursorMessage);
    EXPECT_NE(ItemMenuMessage, BusyCursorMessage);
}

TEST_F(StartupValues, FontsFollowTheNonClientMetrics)
{
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0));
    // The expected fonts are references into metrics, which outlives the loop.
    struct Case { HFONT font; const LOGFONTA& expected; const char* what; } cases[] = {
        { MenuFont, metrics.lfMenuFont, "menu font" },
        { StatusFont, metrics.lfStatusFont, "status font" },
    };
    for (auto& c : cases) {
        LOGFONTA actual = {};
        // GetObjectA returns the number of bytes it stored; anything but the full size means the
        // handle is not a usable font.
        ASSERT_EQ(GetObjectA(c.font, sizeof actual, &actual), int(sizeof actual)) << c.what;
        EXPECT_STREQ(actual.lfFaceName, c.expected.lfFaceName) << c.what;
        EXPECT_EQ(actual.lfHeight, c.expected.lfHeight) << c.what;
        EXPECT_EQ(actual.lfWeight, c.expected.lfWeight) << c.what;
    }
}

// The system's small image list is one list per process, so the handle itself can be compared, not
// just the icon size.
TEST_F(StartupValues, SystemSmallImageListAndIconSize)
{
    SHFILEINFOA info = {};
    HIMAGELIST system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(SmallImageList.load(), system);
    int width = 0, height = 0;
    ImageList_GetIconSize(system, &width, &height);
    EXPECT_EQ(IconWidth, width);
    EXPECT_EQ(IconHeight, height);
    EXPECT_GT(IconWidth, 0);
}

// A system whose drive C: cannot be looked up (none there, or a removable
// drive without a medium): the start-up still finds the small icons.
using GetFileInfoFn = DWORD_PTR(WINAPI*)(LPCSTR, DWORD, SHFILEINFOA*, UINT, UINT);
GetFileInfoFn OriginalGetFileInfo;

// Refuses the root of C: in either case of the letter with 0, the function's failure answer, and
// passes other paths on.
DWORD_PTR WINAPI WithoutDriveC(LPCSTR path, DWORD attributes, SHFILEINFOA* info, UINT size, UINT flags)
{
    if (path && lstrcmpiA(path, "C:\\") == 0)
        return 0;
    return OriginalGetFileInfo(path, attributes, info, size, flags);
}

// The values of the normal start-up are the expectation: start-up without C: has to arrive at the
// same list and icon size.
TEST_F(StartupValues, SmallIconsWithoutTheRootOfDriveC)
{
    HIMAGELIST system = SmallImageList;
    int width = IconWidth, height = IconHeight;
    {
        ImportPatch patch{ "shell32.dll", "SHGetFileInfoA", reinterpret_cast<void*>(WithoutDriveC) };
        ASSERT_TRUE(patch.Installed());
        OriginalGetFileInfo = reinterpret_cast<GetFileInfoFn>(patch.Original());
        ModuleDetach(false);
        ModuleAttach();
        EXPECT_EQ(SmallImageList.load(), system) << "no list of small icons";
        EXPECT_EQ(IconWidth, width);
        EXPECT_EQ(IconHeight, height);
    }
    // The patch's scope has ended, so this second round computes the globals with the function's
    // ordinary answers.
    ModuleDetach(false);
    ModuleAttach();
}

// Measures the menu font independently and feeds the same three inputs, text height, icon height
// and screen height, to ComputeEntryMetrics. The globals must equal its result.
TEST_F(StartupValues, EntryMetricsMatchTheRealMenuFont)
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, MenuFont);
    SIZE extent = {};
    GetTextExtentPoint32A(screen, "Ag", 2, &extent);
    // The previous font goes back before the screen's device context is released, since the
    // context is shared.
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    ASSERT_GT(extent.cy, 0);

    EntryMetrics expected = ComputeEntryMetrics(extent.cy, IconHeight, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(ItemHeight, expected.itemHeight);
    EXPECT_EQ(ItemsPerColumn, expected.itemsPerColumn);
    EXPECT_EQ(TextOffsetY, expected.textOffsetY);
    EXPECT_EQ(IconOffsetY, expected.iconOffsetY);
    // an entry is tall enough for both the text and the icon
    EXPECT_GE(ItemHeight, extent.cy + 2);
    EXPECT_GE(ItemHeight, IconHeight + 2);
    EXPECT_EQ(ItemsPerColumn * ItemHeight <= GetSystemMetrics(SM_CYSCREEN), true);
}

// Columns holding blue pixels in a 13 x 11 entry bitmap; everything else white.
void ExpectMonogramColumns(HBITMAP bitmap, int firstColumn, int lastColumn)
{
    BITMAP header = {};
    ASSERT_EQ(GetObjectA(bitmap, sizeof header, &header), int(sizeof header));
    EXPECT_EQ(header.bmWidth, 13);
    EXPECT_EQ(header.bmHeight, 11);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // One blue pixel is enough to mark its column and its row as used.
    bool columnUsed[13] = {};
    bool rowUsed[11] = {};
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x) {
            COLORREF pixel = GetPixel(memory, x, y);
            if (pixel == RGB(0, 0, 255)) {
                columnUsed[x] = rowUsed[y] = true;
            } else {
                EXPECT_EQ(pixel, RGB(255, 255, 255)) << "pixel " << x << "," << y;
            }
        }
    // A bitmap can be in one device context at a time and cannot be deleted while selected, and
    // the caller deletes it.
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    // Checks both directions: with 3 to 9, each of these columns needs blue, while 0 to 2 and 10
    // to 12 must be white throughout.
    for (int x = 0; x < 13; ++x)
        EXPECT_EQ(columnUsed[x], x >= firstColumn && x <= lastColumn) << "column " << x;
    for (int y = 0; y < 11; ++y)
        EXPECT_TRUE(rowUsed[y]) << "row " << y;
}

// The monogram is seven columns wide in both bitmaps, 6 to 12 in one and 3 to 9 in the other,
// three columns further left.
TEST_F(StartupValues, EntryBitmapsPlaceTheMonogram)
{
    HINSTANCE resources = GetModuleHandleA(nullptr);
    HBITMAP ninetyFive = LoadBitmapA(resources, MAKEINTRESOURCEA(EntryBitmap9x));
    HBITMAP nt = LoadBitmapA(resources, MAKEINTRESOURCEA(EntryBitmapNT));
    ASSERT_NE(ninetyFive, nullptr);
    ASSERT_NE(nt, nullptr);
    ExpectMonogramColumns(ninetyFive, 6, 12);
    ExpectMonogramColumns(nt, 3, 9);
    DeleteObject(ninetyFive);
    DeleteObject(nt);

    // the loaded entry bitmap is the one for this platform
    ASSERT_NE(EntryBitmap, nullptr);
    ExpectMonogramColumns(EntryBitmap, IsNT ? 3 : 6, IsNT ? 9 : 12);
}

} // namespace
