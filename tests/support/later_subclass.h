// A subclass set on a window after the cascade's, as another extension of
// the host could set one: it keeps some messages from the procedures below
// it and counts the messages it sees. One at a time.
#pragma once

#include <windows.h>

class LaterSubclass {
public:
    enum Swallowed : unsigned {
        Nothing = 0,
        ClosingSelection = 1,   // WM_MENUSELECT without a menu
        UninitPopup = 2,        // every WM_UNINITMENUPOPUP, as systems without the message
        ExitMenuLoop = 4,
    };

    LaterSubclass() = default;
    ~LaterSubclass() { Remove(); }
    LaterSubclass(const LaterSubclass&) = delete;
    LaterSubclass& operator=(const LaterSubclass&) = delete;

    // Puts the subclass in front of `window`'s procedure; any thread of the process.
    bool Install(HWND window, unsigned swallowed);
    // Gives the window the procedure it found, if still installed.
    void Remove();

    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static int Seen();

private:
    HWND window = nullptr;
};
