// The start check and the installer, run on the library's code linked into
// this program: fitting is installed only in the process that owns "Progman",
// only with the setting on, and only once.
#include "snugbar_fixture.h"
#include "settings/settings.h"
#include "statusbar/fitting_status_bar_proc.h"
#include "statusbar/shell_window.h"
#include "statusbar/status_bar_fitting.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>

using namespace snugbar_test;

namespace {

// Copies the whole current record and changes one field, so the other settings go back unchanged.
void SetFitting(bool on)
{
    SettingsRecord record = Settings();
    record.StatusBarFitting = on ? 1 : 0;
    ReplaceSettings(record);
}

// The steps share one process and build on each other. What the installing step leaves in
// StatusBarClassProc outlives this test, and both tests below assert that it is set, so this one
// has to run before them.
TEST(StatusBarStart, InstallsOnlyInTheShellProcessWithFittingOnAndOnce)
{
    StartWatchdog(120);
    AttachLibraryCode();
    RegisterPlainClass("Progman");
    RegisterPlainClass("cabinetwclass");
    // The folder window exists before the first start, so its bar can get the fitting procedure
    // only by being subclassed afterwards, which is checked further down.
    FolderWindow folder = CreateFolderWindow("cabinetwclass", 0, 600, {50, 100, -1},
                                             {"12 object(s)", "4.50KB", "My Computer"});
    ASSERT_EQ(FindShellWindow(), nullptr) << "a Progman window exists before this test made one";
    HWND progman = nullptr;

    // The order of the rows matters: the Progman window made for the second row stays until the
    // end, so a row without a shell window can only come first.
    struct Step { const char* what; bool shellWindow; bool fitting; bool installs; } steps[] = {
        { "no shell window", false, true, false },
        { "fitting off", true, false, false },
        { "shell window of this process, fitting on", true, true, true },
        { "a second start", true, true, false },
    };
    WNDPROC installedClassProc = nullptr;
    for (const Step& step : steps) {
        if (step.shellWindow && !progman)
            progman = CreateWindowExA(0, "Progman", "Program Manager", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
        // Without this reset, the 1 written in the third step would pass for an acknowledgement of
        // the fourth.
        WriteRunDllOk(0);
        SetFitting(step.fitting);
        StartStatusBarFitting();
        // Where nothing may be installed, the wait is expected to run out, so it is kept to 500
        // ms; the installing step gets up to 5000 ms.
        bool acknowledged = WaitFor([] { return ReadRunDllOk() == 1; }, step.installs ? 5000 : 500);
        EXPECT_EQ(acknowledged, step.installs) << step.what << ": RunDLLOK is " << ReadRunDllOk();
        // Null is expected through the first two steps; the fourth must still find the pointer
        // kept here in the third.
        if (step.installs)
            installedClassProc = StatusBarClassProc.load();
        EXPECT_EQ(StatusBarClassProc.load(), installedClassProc) << step.what;
    }
    ASSERT_NE(installedClassProc, nullptr) << "the installer never ran";
    // A second replacement would have saved the fitting procedure itself as the class's earlier
    // one.
    EXPECT_NE(installedClassProc, &FittingStatusBarProc) << "the class procedure was replaced twice";
    EXPECT_NE(SnugbarMessage.load(), 0u);
    // Registering the same string again yields the same message number, so the test can ask for it
    // independently.
    EXPECT_EQ(SnugbarMessage.load(), RegisterWindowMessageA("Message_Snugbar98"));

    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(folder.bar, GWLP_WNDPROC)), &FittingStatusBarProc)
        << "the bar of the \"cabinetwclass\" window was not subclassed";
    std::vector<int> expected = ExpectedEdges(folder);
    // The result is dropped on purpose: after a timeout the next line fails and prints the edges
    // found.
    WaitFor([&] { return PartEdgesOf(folder.bar) == expected; }, 2000);
    EXPECT_EQ(PartEdgesOf(folder.bar), expected) << "got " << Describe(PartEdgesOf(folder.bar));

    DestroyWindow(folder.frame);
    if (progman)
        DestroyWindow(progman);
    DeleteRunDllOk();
}

TEST(StatusBarStart, OwnerDrawnPartCountsAsEmpty)
{
    // Run alone through a test filter, this test stops here.
    ASSERT_NE(StatusBarClassProc.load(), nullptr) << "the installer did not run in the test before";
    RegisterPlainClass("TreelaceTestPane");
    FolderWindow window = CreateFolderWindow("TreelaceTestPane", 50, 600, {50, 100, -1},
                                             {"12 object(s)", "4.50KB", "My Computer"});
    Settle();
    // the data of an owner-drawn part is no text; a refit must not read it as one
    SendMessageA(window.bar, SB_SETTEXTA, 0 | SBT_OWNERDRAW, LPARAM(0x1234));
    Settle();
    // folder texts still hold "12 object(s)" for part 0, so the expected texts are listed by hand
    // with an empty first one.
    std::vector<int> expected = ExpectedEdges(window.bar, {"", window.texts[1], window.texts[2]});
    EXPECT_EQ(PartEdgesOf(window.bar), expected) << "got " << Describe(PartEdgesOf(window.bar));
    DestroyWindow(window.frame);
}

TEST(StatusBarStart, TextsAreMeasuredInTheBarsOwnFont)
{
    ASSERT_NE(StatusBarClassProc.load(), nullptr) << "the installer did not run in the test before";
    RegisterPlainClass("TreelaceTestPane");
    FolderWindow window = CreateFolderWindow("TreelaceTestPane", 50, 900, {50, 100, -1},
                                             {"12 object(s)", "4.50KB", "My Computer"});
    Settle();
    // Taken before the font changes, to prove below that the larger font really moves the edges.
    std::vector<int> inStatusFont = ExpectedEdges(window);
    constexpr int LargeFontHeight = -30;
    HFONT large = CreateFontA(LargeFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    SendMessageA(window.bar, WM_SETFONT, reinterpret_cast<WPARAM>(large), TRUE);
    // The same text is sent again, so a difference in the edges can come only from the font.
    SendMessageA(window.bar, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>(window.texts[0].c_str()));
    Settle();
    std::vector<int> expected = ExpectedEdges(window);
    ASSERT_NE(expected, inStatusFont) << "the large font measures the texts as the status font does";
    EXPECT_EQ(PartEdgesOf(window.bar), expected) << "got " << Describe(PartEdgesOf(window.bar));
    // The bar goes first because it still uses the font, which stays the test's to delete.
    DestroyWindow(window.frame);
    DeleteObject(large);
}

} // namespace
