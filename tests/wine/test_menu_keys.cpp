// The keys the wait for a population watches, under Wine: a press the menu
// has already taken never counts in a wait that begins after it, one made
// during the wait does; a taken press read off elsewhere, as the cascade
// tests do, stays uncounted when the release of the key that began the wait
// comes during it.
#include "menus/menu_keys.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

constexpr DWORD StepTimeoutMs = 5000;
// Wine answers a thread's key-state reads from its last answer for this long.
constexpr DWORD KeyStateCacheMs = 50;
constexpr DWORD PastTheCacheMs = 2 * KeyStateCacheMs;
// The press comes while this thread's last read is still fresh: each trial
// is a chance for a stale answer.
constexpr int Trials = 5;

DWORD WINAPI PressDown(void*)
{
    return SendKeyPress(VK_DOWN);
}

DWORD WINAPI PressRightOnly(void*)
{
    return SendKeyEvent(VK_RIGHT, false) * 2;
}

DWORD WINAPI ReleaseRight(void*)
{
    return SendKeyEvent(VK_RIGHT, true) * 2;
}

// The user's key, from another thread as the system delivers it.
bool SendElsewhere(LPTHREAD_START_ROUTINE send = PressDown)
{
    HANDLE thread = CreateThread(nullptr, 0, send, nullptr, 0, nullptr);
    if (!thread)
        return false;
    DWORD sent = 0;
    bool ended = WaitForSingleObject(thread, StepTimeoutMs) == WAIT_OBJECT_0 && GetExitCodeThread(thread, &sent);
    CloseHandle(thread);
    return ended && sent == 2;
}

bool PressDownElsewhere()
{
    return SendElsewhere();
}

// Takes `count` messages of `key` (its press, its release), as the menu loop does.
bool TakeKey(WORD key, int count)
{
    int taken = 0;
    WaitFor([&] {
        MSG message;
        while (taken < count && PeekMessageA(&message, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
            if (message.wParam == key && (message.message == WM_KEYDOWN || message.message == WM_KEYUP))
                ++taken;
        return taken >= count;
    }, StepTimeoutMs, 1);
    return taken >= count;
}

bool TakeDown()
{
    return TakeKey(VK_DOWN, 2);
}

class MenuKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "keys", WS_POPUP | WS_VISIBLE, 10, 10, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        SetForegroundWindow(window);
        SetFocus(window);
        ASSERT_TRUE(WaitFor([this] { return GetForegroundWindow() == window && GetFocus() == window; },
                            StepTimeoutMs)) << "the window did not get the keyboard";
    }
    void TearDown() override { DestroyWindow(window); }

    HWND window = nullptr;
};

TEST_F(MenuKeys, APressTakenBeforeTheWaitNeverCountsOneDuringItDoes)
{
    for (int trial = 0; trial < Trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // the menu thread's last look at the keys, just before the press
        GetAsyncKeyState(VK_ESCAPE);
        ASSERT_TRUE(PressDownElsewhere());
        ASSERT_TRUE(TakeDown()) << "the press of Down never came";
        MenuKeyWatch watch;
        Sleep(PastTheCacheMs);
        EXPECT_FALSE(watch.Pressed()) << "the press the menu had taken counted";

        // queued once sent; the queue is not looked at here, as the wait does
        // not, and the look comes as late as the wait's next would
        ASSERT_TRUE(PressDownElsewhere());
        Sleep(PastTheCacheMs);
        EXPECT_TRUE(watch.Pressed()) << "the press during the wait did not count";
        ASSERT_TRUE(TakeDown());
        EXPECT_FALSE(watch.Pressed()) << "the same press counted twice";
        Sleep(PastTheCacheMs);
    }
}

TEST_F(MenuKeys, ATakenPressReadOffElsewhereNeverCountsWhenAnotherKeysReleaseComesDuringTheWait)
{
    for (int trial = 0; trial < Trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        GetAsyncKeyState(VK_ESCAPE);
        ASSERT_TRUE(PressDownElsewhere());
        ASSERT_TRUE(TakeDown()) << "the press of Down never came";
        ForgetKeyPresses({ VK_DOWN });
        // Right opens the submenu whose population waits; its release comes
        // to the queue during the wait
        ASSERT_TRUE(SendElsewhere(PressRightOnly));
        ASSERT_TRUE(TakeKey(VK_RIGHT, 1)) << "the press of Right never came";
        MenuKeyWatch watch;
        ASSERT_TRUE(SendElsewhere(ReleaseRight));
        Sleep(PastTheCacheMs);
        EXPECT_FALSE(watch.Pressed()) << "the press of Down the menu had taken counted";
        ASSERT_TRUE(TakeKey(VK_RIGHT, 1)) << "the release of Right never came";
        Sleep(PastTheCacheMs);
    }
}

} // namespace
