// The menu bar of the host's window, as Explorer has it: "File" holds the
// selection's context menu (the shell's verbs and the handlers' entries),
// "Edit" and "View" are the window's own popups, View with a submenu.
#pragma once

#include <windows.h>

class HostMenuBar {
public:
    // The window's own commands, above every identifier handed to a handler.
    enum Command : UINT { Undo = 0x8000, Cut, Copy, Paste, SelectAll, Refresh, ByName, ByType };
    enum Title : int { FileTitle, EditTitle, ViewTitle };

    HostMenuBar() = default;
    ~HostMenuBar() { Detach(); }
    HostMenuBar(const HostMenuBar&) = delete;
    HostMenuBar& operator=(const HostMenuBar&) = delete;

    // Builds the bar around `filePopup` and sets it on `window`.
    bool Attach(HWND window, HMENU filePopup);
    // Takes the bar off the window; the File popup leaves it first, so that
    // destroying the bar destroys the window's own popups only.
    void Detach();

    HMENU Bar() const { return bar; }

private:
    HWND window = nullptr;
    HMENU bar = nullptr;
};
