/*
 * Gets work done on the thread that owns a window by sending that window a private message and
 * catching it in a temporary hook. WarpPointerOnThreadOf uses this to move the pointer, and
 * ClickMenuEntry repeats that move until the pointer rests on the entry and the menu highlights
 * it, and only then clicks.
 */
#include "grabbed_pointer.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"

namespace {

constexpr DWORD ServiceTimeoutMs = 5000;
constexpr DWORD MenuPointerSettleMs = 300;

// Work for another thread of the process, done by a hook on that thread when
// one of its windows receives the request message.
struct ThreadWork {
    void (*work)(void* context);
    void* context;
};

UINT RunRequestMessage()
{
    static const UINT message = RegisterWindowMessageA("TreelaceTestRunRequest");
    return message;
}

// Runs on the hooked thread before the window procedure gets the sent message. The message's
// lParam carries the address of the ThreadWork; other messages just pass down the hook chain.
LRESULT CALLBACK RunRequestHook(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code >= 0 && sent && sent->message == RunRequestMessage()) {
        const ThreadWork* work = reinterpret_cast<const ThreadWork*>(sent->lParam);
        work->work(work->context);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void WarpPointer(void* context)
{
    const POINT* screen = static_cast<const POINT*>(context);
    SetCursorPos(screen->x, screen->y);
}

} // namespace

bool RunOnThreadOf(HWND window, void (*work)(void*), void* context)
{
    DWORD thread = GetWindowThreadProcessId(window, nullptr);
    // The hook is limited to one thread of this process, so no module handle is needed.
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, RunRequestHook, nullptr, thread);
    if (!hook)
        return false;
    ThreadWork request = { work, context };
    DWORD_PTR answer = 0;
    bool sent = SendMessageTimeoutA(window, RunRequestMessage(), 0, reinterpret_cast<LPARAM>(&request),
                                    SMTO_NORMAL, ServiceTimeoutMs, &answer) != 0;
    UnhookWindowsHookEx(hook);
    // True means the message was handled in time; what the work itself achieved is not reported,
    // so WarpPointer's result is not seen here.
    return sent;
}

bool WarpPointerOnThreadOf(HWND window, POINT screen)
{
    return RunOnThreadOf(window, WarpPointer, &screen);
}

::testing::AssertionResult ClickMenuEntry(HWND menuWindow, int position, DWORD timeoutMs)
{
    HMENU menu = menuWindow ? reinterpret_cast<HMENU>(SendMessageA(menuWindow, MN_GETHMENU, 0, 0)) : nullptr;
    RECT entry;
    if (!menu || !MenuItemScreenRect(menu, position, &entry))
        return ::testing::AssertionFailure() << "no shown menu with an entry " << position;
    // An entry spanning 100 to 200 across and 40 to 60 down is clicked at 150,50.
    POINT centre = { (entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2 };
    DWORD start = GetTickCount();
    // At least one attempt is made even with a zero timeout, and the time is checked only between
    // attempts. The unsigned subtraction stays right when the tick count wraps.
    do {
        bool settled = MovePointerUntilSettled(centre, MenuPointerSettleMs, [&] {
            WarpPointerOnThreadOf(menuWindow, centre);
            SendPointerMove(centre);
        });
        // A still pointer is not enough: the menu must also show this very entry highlighted
        // before the press.
        if (settled && HighlightedMenuItem(menu) == position) {
            if (!SendClick(centre))
                return ::testing::AssertionFailure() << "the click was not sent";
            return ::testing::AssertionSuccess();
        }
    } while (GetTickCount() - start < timeoutMs);
    POINT now = {};
    GetCursorPos(&now);
    return ::testing::AssertionFailure() << "entry " << position << " was not highlighted under a still pointer at "
                                         << centre.x << "," << centre.y << "; the pointer is at " << now.x << ","
                                         << now.y << ", the highlighted entry is " << HighlightedMenuItem(menu);
}
