// The end of the menu is seen however it comes: without its closing
// selection the cascade still ends at the root's WM_UNINITMENUPOPUP or at
// WM_EXITMENULOOP, and a subclass the host's window got after the cascade's
// stays in place, its chain whole.
#include "tests/support/host_test.h"
#include "tests/support/later_subclass.h"
#include "menus/owner_hooks.h"
#include "base/module_state.h"

#include <gtest/gtest.h>
#include <string>

namespace {

constexpr int WatchdogSeconds = 300;

class CascadeMenuEnd : public HostTest {
protected:
    static void SetUpTestSuite()
    {
        PrepareHost(WatchdogSeconds);
        root = FreshFixtureFolder("menu-end");
        BuildTree(root, { "clicked\\", "clicked\\inner\\", "clicked\\inner\\deeper\\" });
    }
    static void TearDownTestSuite() { FinishHost(); }

    static std::string root;
};

std::string CascadeMenuEnd::root;

std::string WindowText(HWND window)
{
    char text[64] = {};
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

TEST_F(CascadeMenuEnd, TheEndIsSeenWithoutTheClosingSelectionAndALaterSubclassStays)
{
    struct Case {
        const char* what;
        unsigned swallowed;
    };
    const Case cases[] = {
        { "every message passed on", LaterSubclass::Nothing },
        { "ended at WM_EXITMENULOOP", LaterSubclass::ClosingSelection | LaterSubclass::UninitPopup },
        { "ended at the root's WM_UNINITMENUPOPUP", LaterSubclass::ClosingSelection | LaterSubclass::ExitMenuLoop },
    };
    for (const Case& c : cases) {
        HWND window = driver.host.Window();
        LONG_PTR hostProc = GetWindowLongPtrA(window, GWLP_WNDPROC);
        std::string title = WindowText(window);
        ASSERT_TRUE(driver.OpenCascade(root + "\\clicked")) << c.what;
        ASSERT_TRUE(driver.WaitForExamined(1)) << c.what;
        ASSERT_TRUE(driver.OpenEntry(1, 0)) << c.what;
        ASSERT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(OwnerWindowProc)) << c.what;

        LaterSubclass later;
        ASSERT_TRUE(later.Install(window, c.swallowed)) << c.what;
        ASSERT_TRUE(driver.CloseMenu()) << c.what;
        EXPECT_EQ(WndProcHook, nullptr) << c.what;
        EXPECT_EQ(MouseHook, nullptr) << c.what;
        EXPECT_EQ(KeyboardHook, nullptr) << c.what;
        EXPECT_FALSE(OwnerSubclassed) << c.what;
        EXPECT_FALSE(OwnMenuActive.load()) << c.what;
        for (UINT32 k = 1; k < UINT32(LevelCount); ++k)
            EXPECT_EQ(LevelAt(k), nullptr) << c.what << ": level " << k << " still in the table";
        EXPECT_TRUE(LevelsAndPopupsFreed()) << c.what;

        // the later subclass is not cut out, and the chain below it is whole
        EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(LaterSubclass::Proc))
            << c.what;
        int seen = LaterSubclass::Seen();
        EXPECT_EQ(WindowText(window), title) << c.what << ": the host's procedure is not reached";
        EXPECT_GT(LaterSubclass::Seen(), seen) << c.what;

        // once the later one leaves, the window gets its own procedure back
        later.Remove();
        EXPECT_EQ(WindowText(window), title) << c.what;
        EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), hostProc) << c.what;
    }
}

} // namespace
