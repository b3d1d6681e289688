// A stand-in for Explorer showing an item's context menu, on a thread of its
// own: a window with a status bar, the merged menu tracked on that window and
// thread, the owner's help text shown as the selection moves, the chosen
// command invoked. Tests drive it with real input from another thread.
#pragma once

#include "composite_menu.h"
#include "shell_item.h"

#include <windows.h>
#include <atomic>
#include <string>
#include <vector>

struct HostMenuRequest {
    HostTarget target;
    POINT screenPoint = { 100, 100 };
    UINT flags = CMF_NORMAL;  // CMF_EXPLORE when the window explores
    // The entries go into the File popup of the window's menu bar, which is
    // tracked as a menu bar (entered as with Alt+F) and filled anew each time
    // File opens again; otherwise the menu is tracked as a popup at screenPoint.
    bool menuBar = false;
};

struct HostMenuResult {
    HRESULT buildResult = E_FAIL;    // resolving the item and building the menu
    int menuEntries = 0;             // entries of the built menu; an empty one is not tracked
    UINT command = 0;                // the command chosen; 0 when dismissed
    std::string owner;               // "shell", "host" (the menu bar's own) or the class identifier owning `command`
    std::string verb;                // the owner's GCS_VERBA text for it
    HRESULT invokeResult = S_FALSE;  // InvokeCommand's answer; S_FALSE when none was invoked
    std::vector<HandlerReport> handlers;
};

// A shown popup of the menu: its window (class #32768) and menu.
struct ShownPopup {
    HWND window;
    HMENU menu;
};

class ContextMenuHost {
public:
    static constexpr DWORD DefaultInputTimeoutMs = 5000;

    ContextMenuHost() = default;
    ~ContextMenuHost() { Stop(); }
    ContextMenuHost(const ContextMenuHost&) = delete;
    ContextMenuHost& operator=(const ContextMenuHost&) = delete;

    // Right-clicking the window opens this item's menu; set it before Start.
    void SetInteractiveRequest(const HostMenuRequest& request);
    // Starts the host's thread and window; false when they could not be made.
    bool Start();
    // Cancels a menu and ends the thread.
    void Stop();
    // Until the user closes the window.
    void WaitUntilClosed();

    HWND Window() const { return window.load(); }
    HWND StatusBar() const { return statusBar.load(); }
    DWORD ThreadId() const { return threadId.load(); }

    // Asks the host's thread to build and track the menu; returns at once.
    // False when the host is not running or a menu is under way.
    bool OpenMenu(const HostMenuRequest& request);
    // True once the menu is tracked and its loop has gone idle.
    bool WaitForMenuIdle(DWORD timeoutMs);
    // True once the menu has ended, its command was invoked and all is released.
    bool WaitForMenuEnd(DWORD timeoutMs);
    // The outcome, after WaitForMenuEnd.
    HostMenuResult Result() const { return result; }

    bool MenuTracked() const { return state.load() == State::Tracking; }
    HMENU Menu() const { return trackedMenu.load(); }
    // The window's menu bar while one is tracked (HostMenuBar's layout).
    HMENU MenuBar() const { return trackedBar.load(); }
    // Handlers created for the tracked menu (valid once tracked).
    const std::vector<HandlerReport>& Handlers() const { return trackedHandlers; }
    // The popup that had the keyboard when the menu loop last went idle.
    HMENU CurrentPopup() const { return currentPopup.load(); }
    HWND CurrentPopupWindow() const { return currentPopupWindow.load(); }
    // Popups on screen, topmost first.
    std::vector<ShownPopup> ShownPopups() const;

    // WM_MENUCHAR messages that reached the host's window, and the menu of
    // the last one.
    unsigned MenuCharCount() const { return menuCharCount.load(); }
    HMENU LastMenuCharMenu() const { return lastMenuCharMenu.load(); }

    // WM_ENTERIDLE (MSGF_MENU) notifications of the tracked menu so far.
    unsigned IdleCount() const { return idleCount.load(); }
    bool WaitForIdleAfter(unsigned count, DWORD timeoutMs);

    // What the status bar shows now.
    std::string StatusText() const;

    // Real input through the system queue. Each returns once the menu loop
    // has taken the input and gone idle again, or the menu has ended; false
    // on timeout.
    bool PressKey(WORD virtualKey, DWORD timeoutMs = DefaultInputTimeoutMs);
    // A key with its modifiers (SendKeyChord).
    bool PressChord(const std::vector<WORD>& keys, DWORD timeoutMs = DefaultInputTimeoutMs);
    // Types `character` (SendCharacter).
    bool TypeCharacter(char character, DWORD timeoutMs = DefaultInputTimeoutMs);
    bool MovePointer(POINT screen, DWORD timeoutMs = DefaultInputTimeoutMs);
    bool Click(POINT screen, bool rightButton = false, DWORD timeoutMs = DefaultInputTimeoutMs);
    // Moves the highlight of the current popup onto the entry shown as `text`
    // with the arrow keys; false when there is no such entry.
    bool HighlightEntry(const std::string& text, DWORD timeoutMs = DefaultInputTimeoutMs);
    // The same for the entry at `position` (owner-drawn entries have no text).
    bool HighlightPosition(int position, DWORD timeoutMs = DefaultInputTimeoutMs);

    // Ends a tracked menu and keeps one being built from being tracked; any
    // thread (watchdogs).
    void CancelMenu();

private:
    enum class State { Stopped, Ready, Building, Tracking, Ended };

    static DWORD WINAPI ThreadMain(void* parameter);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK KeyboardObserver(int code, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK MouseObserver(int code, WPARAM wParam, LPARAM lParam);

    bool CreateHostWindow();
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void RunMenu(const HostMenuRequest& request);
    void Quit();
    UINT Track(CompositeContextMenu& menu, POINT point);
    UINT TrackMenuBar(CompositeContextMenu& menu, const ShellItem& item, UINT flags);
    bool BeginTracking(CompositeContextMenu& menu);
    void EndTracking();
    void InitBarPopup(HMENU popup);
    void ShowMenuHelp(WPARAM wParam, LPARAM lParam);
    void ShowStatus(const std::wstring& text, bool menuHelp);
    void NoteIdle(HWND popupWindow);
    void NoteKeyMessage(bool taken, WPARAM key, LPARAM flags);
    void NoteInput();
    bool WaitForInputTaken(unsigned inputBefore, DWORD timeoutMs);
    // Until the menu loop has had `keysSent` key messages after the first
    // `messagesBefore` and gone idle after the last, or the menu has ended.
    bool WaitForKeysTaken(unsigned messagesBefore, UINT keysSent, DWORD timeoutMs);

    HostMenuRequest interactiveRequest;
    bool interactive = false;
    HostMenuRequest pendingRequest;
    HostMenuResult result;
    std::vector<HandlerReport> trackedHandlers;
    CompositeContextMenu* composite = nullptr;  // host thread only
    std::wstring restingStatus;                 // host thread only
    bool insideMenu = false;                    // host thread only
    bool quitAfterMenu = false;                 // host thread only
    const ShellItem* barItem = nullptr;         // host thread only, while a menu bar is tracked
    UINT barFlags = 0;                          // host thread only
    bool fileShown = false;                     // host thread only
    UINT barCommand = 0;                        // host thread only
    HHOOK keyboardObserver = nullptr;
    bool keyPeeked = false;                     // host thread only: the last key message was only peeked at
    WPARAM peekedKey = 0;                       // host thread only
    LPARAM peekedFlags = 0;                     // host thread only
    HHOOK mouseObserver = nullptr;

    HANDLE thread = nullptr;
    HANDLE readyEvent = nullptr;
    std::atomic<DWORD> threadId{ 0 };
    std::atomic<HWND> window{ nullptr };
    std::atomic<HWND> statusBar{ nullptr };
    std::atomic<State> state{ State::Stopped };
    std::atomic<bool> cancelRequested{ false };
    std::atomic<HMENU> trackedMenu{ nullptr };
    std::atomic<HMENU> trackedBar{ nullptr };
    std::atomic<HMENU> currentPopup{ nullptr };
    std::atomic<HWND> currentPopupWindow{ nullptr };
    std::atomic<unsigned> idleCount{ 0 };
    std::atomic<unsigned> menuCharCount{ 0 };
    std::atomic<HMENU> lastMenuCharMenu{ nullptr };
    std::atomic<unsigned> inputCount{ 0 };
    std::atomic<unsigned> idleAtLastInput{ 0 };
    std::atomic<unsigned> keyMessages{ 0 };     // key messages the menu loop had, each once
};
