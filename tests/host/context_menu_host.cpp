/*
 * Runs a window on a thread of its own that shows a composite context menu, as a popup or under a
 * menu bar, while another thread drives it with synthetic input. Requests reach the window as
 * posted messages, and a menu's state goes from Building to Tracking, back to Building and then to
 * Ended. During tracking, hooks count the input the menu loop sees, and idle messages mark the
 * moments when it has nothing left to do. The waiting methods poll these counters, so a counter
 * has to be read before the input it should confirm is sent.
 */
#include "context_menu_host.h"
#include "ansi_text.h"
#include "host_menu_bar.h"
#include "menu_reading.h"
#include "synthetic_input.h"

#include <commctrl.h>

namespace {

constexpr char WindowClassName[] = "TLHostWindow";
constexpr char WindowTitle[] = "Treelace host";
constexpr UINT OpenRequestMessage = WM_APP + 1;
constexpr UINT QuitRequestMessage = WM_APP + 2;
constexpr int WindowX = 40, WindowY = 40, WindowWidth = 640, WindowHeight = 420;
constexpr DWORD StartTimeoutMs = 10000;
constexpr DWORD StopTimeoutMs = 10000;
constexpr DWORD PollStepMs = 5;
constexpr UINT CrossThreadTimeoutMs = 2000;
// TPM_RETURNCMD makes the tracking call return the chosen identifier instead of posting a command,
// so RunMenu can look up its owner and invoke it.
constexpr UINT TrackFlags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN;
// WM_MENUSELECT carries these flags together with a null menu handle when a menu has closed.
constexpr WORD MenuClosedFlags = 0xFFFF;
constexpr char PopupMenuClass[] = "#32768";
constexpr char HostOwnerName[] = "host";
// SC_KEYMENU with this character: the bar's loop opens the File popup, as Alt+F does.
constexpr LPARAM FileMnemonic = 'f';

// The host whose menu this thread tracks, for the input observers.
thread_local ContextMenuHost* ObservingHost = nullptr;

template <typename Condition>
bool PollUntil(Condition condition, DWORD timeoutMs)
{
    // The condition is tested before the time, so even a zero timeout checks once. The unsigned
    // difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32 ms.
    DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(PollStepMs);
    }
    return true;
}

LRESULT SendWithin(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR answer = 0;
    // A plain send to another thread would block for as long as that thread is busy; here a hung
    // or late window counts as the answer 0.
    if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, CrossThreadTimeoutMs, &answer))
        return 0;
    return LRESULT(answer);
}

// Travels through the single parameter of EnumWindows; the vector belongs to the caller.
struct PopupSearch {
    DWORD threadId;
    std::vector<ShownPopup>* popups;
};

BOOL CALLBACK CollectPopup(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<PopupSearch*>(parameter);
    char className[16] = {};
    // Every menu window on the desktop has this system class, so the thread check keeps out the
    // menus of other threads and programs.
    if (GetWindowThreadProcessId(window, nullptr) == search->threadId && IsWindowVisible(window)
        && GetClassNameA(window, className, sizeof className) && lstrcmpA(className, PopupMenuClass) == 0)
        search->popups->push_back({ window, reinterpret_cast<HMENU>(SendWithin(window, MN_GETHMENU, 0, 0)) });
    return TRUE;
}

} // namespace

void ContextMenuHost::SetInteractiveRequest(const HostMenuRequest& request)
{
    // Has to precede Start for the resting status text to name the target, as that text is
    // composed while the window is created.
    interactiveRequest = request;
    interactive = true;
}

bool ContextMenuHost::Start()
{
    // A repeated call starts nothing and only tells whether the window exists.
    if (thread)
        return Window() != nullptr;
    readyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!readyEvent)
        return false;
    DWORD id = 0;
    thread = CreateThread(nullptr, 0, ThreadMain, this, 0, &id);
    // The thread signals once it has created the window or failed to, and the window handle then
    // tells which.
    if (thread)
        WaitForSingleObject(readyEvent, StartTimeoutMs);
    CloseHandle(readyEvent);
    readyEvent = nullptr;
    return Window() != nullptr;
}

void ContextMenuHost::Stop()
{
    if (!thread)
        return;
    // The menu is cancelled first so that its loop can end. If that loop still dispatches the quit
    // request itself, Quit puts the destruction off until RunMenu is done.
    CancelMenu();
    if (HWND host = Window())
        PostMessageA(host, QuitRequestMessage, 0, 0);
    WaitForSingleObject(thread, StopTimeoutMs);
    CloseHandle(thread);
    thread = nullptr;
}

void ContextMenuHost::WaitUntilClosed()
{
    // Only waits; the thread handle stays open for Stop to close.
    if (thread)
        WaitForSingleObject(thread, INFINITE);
}

DWORD WINAPI ContextMenuHost::ThreadMain(void* parameter)
{
    auto* host = static_cast<ContextMenuHost*>(parameter);
    host->threadId = GetCurrentThreadId();
    // Explorer's windows live on OLE threads (clipboard, drag and drop)
    HRESULT ole = OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls = { sizeof controls, ICC_BAR_CLASSES };
    InitCommonControlsEx(&controls);
    bool created = host->CreateHostWindow();
    // Set before the event is signalled, so that OpenMenu is accepted as soon as Start returns.
    host->state = created ? State::Ready : State::Stopped;
    SetEvent(host->readyEvent);
    if (created) {
        MSG msg;
        // Ends with 0 on the WM_QUIT that destroying the window posts, and with -1 on an error.
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    host->state = State::Stopped;
    // OleUninitialize may only balance an OleInitialize that succeeded.
    if (SUCCEEDED(ole))
        OleUninitialize();
    return 0;
}

bool ContextMenuHost::CreateHostWindow()
{
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = WindowClassName;
    // A further host in the same process finds the class already registered, which is no failure.
    if (!RegisterClassExA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;
    HWND created = CreateWindowExA(0, WindowClassName, WindowTitle, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                   WindowX, WindowY, WindowWidth, WindowHeight, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), this);
    if (!created)
        return false;
    HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                               created, nullptr, GetModuleHandleA(nullptr), nullptr);
    statusBar = bar;
    // Published after the status bar exists: until then WindowProc gives every message to the
    // default procedure, so no handler meets a missing bar.
    window = created;
    if (interactive)
        restingStatus = WideFromAnsi("Right-click for the context menu of " + (interactiveRequest.target.csidl >= 0
            ? "a special folder" : interactiveRequest.target.path));
    ShowStatus(restingStatus, false);
    return bar != nullptr;
}

LRESULT CALLBACK ContextMenuHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE brings the creation parameter, which is stored in the window so that later
    // messages find their host. Messages before it find none and take the default path.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<ContextMenuHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!host || !host->Window())
        return DefWindowProcA(window, message, wParam, lParam);
    return host->HandleMessage(message, wParam, lParam);
}

LRESULT ContextMenuHost::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND host = Window();
    switch (message) {
    case OpenRequestMessage:
        RunMenu(pendingRequest);
        return 0;
    case QuitRequestMessage:
        Quit();
        return 0;
    case WM_CONTEXTMENU:
        // insideMenu covers building as well as tracking, so a second right click cannot start a
        // menu within the first.
        if (interactive && !insideMenu) {
            HostMenuRequest request = interactiveRequest;
            // The casts keep the sign of coordinates on monitors left of or above the primary one:
            // a low word of 0xFFF6 is x = -10.
            request.screenPoint = { short(LOWORD(lParam)), short(HIWORD(lParam)) };
            // The keyboard gives no position but -1, so the menu opens at client point 320, 210
            // instead.
            if (lParam == -1) {
                request.screenPoint = { WindowWidth / 2, WindowHeight / 2 };
                ClientToScreen(host, &request.screenPoint);
            }
            // This path does not go through OpenMenu, so it sets the state and clears an old
            // cancellation itself.
            state = State::Building;
            cancelRequested = false;
            RunMenu(request);
        }
        return 0;
    case WM_SIZE:
        // A status bar places itself anew along the parent's bottom edge when it gets this
        // message.
        SendMessageA(StatusBar(), WM_SIZE, wParam, lParam);
        return 0;
    case WM_ENTERIDLE:
        // Idle messages from dialogs, or from menus outside tracking, would falsely tell the
        // waiting thread that its input had been handled.
        if (wParam == MSGF_MENU && state.load() == State::Tracking)
            NoteIdle(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_MENUSELECT:
        ShowMenuHelp(wParam, lParam);
        return 0;
    case WM_COMMAND:
        // a menu bar's loop sends or posts the chosen command to the window
        if (HIWORD(wParam) == 0 && lParam == 0 && barItem)
            barCommand = LOWORD(wParam);
        return 0;
    case WM_MENUCHAR:
        lastMenuCharMenu = reinterpret_cast<HMENU>(lParam);
        ++menuCharCount;
        [[fallthrough]];
    case WM_INITMENUPOPUP:
    case WM_MEASUREITEM:
    case WM_DRAWITEM: {
        // The File popup itself is the host's to refill; its submenus go on to the parts that own
        // them.
        if (message == WM_INITMENUPOPUP && barItem && reinterpret_cast<HMENU>(wParam) == trackedMenu.load()) {
            InitBarPopup(reinterpret_cast<HMENU>(wParam));
            return 0;
        }
        LRESULT answer = 0;
        // For WM_MENUCHAR the part's answer tells the menu what to do with the key, so it is
        // passed back unchanged.
        if (composite && composite->ForwardMenuMessage(message, wParam, lParam, &answer))
            return message == WM_MENUCHAR ? answer : TRUE;
        break;
    }
    case WM_CLOSE:
        Quit();
        return 0;
    case WM_DESTROY:
        // Cleared at once, so that the messages still to come during destruction take the default
        // path.
        window = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(host, message, wParam, lParam);
}

bool ContextMenuHost::OpenMenu(const HostMenuRequest& request)
{
    // Only Ready and Ended admit a request, and the exchange lets just one of several callers
    // through. The request is written after that, when no menu is using it. `current` keeps the
    // state that was left, so a failed post can restore it.
    State current = State::Ready;
    if (!state.compare_exchange_strong(current, State::Building)) {
        current = State::Ended;
        if (!state.compare_exchange_strong(current, State::Building))
            return false;
    }
    pendingRequest = request;
    cancelRequested = false;
    if (!PostMessageA(Window(), OpenRequestMessage, 0, 0)) {
        state = current;
        return false;
    }
    return true;
}

// The window goes only once its menu has ended.
void ContextMenuHost::Quit()
{
    // Destroying the window now would take the owner away from objects still in use, so RunMenu
    // does it after releasing them.
    if (insideMenu) {
        quitAfterMenu = true;
        CancelMenu();
        return;
    }
    DestroyWindow(Window());
}

void ContextMenuHost::RunMenu(const HostMenuRequest& request)
{
    HostMenuResult outcome;
    // Set before resolving and building, which may dispatch messages: a close request arriving
    // then is put off.
    insideMenu = true;
    {
        HWND owner = Window();
        ShellItem item;
        // Declared after the item and so destroyed before it: the handlers are released while the
        // item they were initialised with still exists.
        CompositeContextMenu menu;
        outcome.buildResult = item.Resolve(request.target, owner);
        if (SUCCEEDED(outcome.buildResult))
            outcome.buildResult = menu.Build(owner, item, request.flags);
        outcome.menuEntries = menu.Menu() ? GetMenuItemCount(menu.Menu()) : 0;
        // like Explorer, no empty menu is shown
        if (SUCCEEDED(outcome.buildResult) && outcome.menuEntries > 0) {
            restingStatus = WideFromAnsi(item.ParsingName());
            ShowStatus(restingStatus, false);
            outcome.command = request.menuBar ? TrackMenuBar(menu, item, request.flags)
                                              : Track(menu, request.screenPoint);
            outcome.owner = menu.OwnerOf(outcome.command);
            // Command 0 means nothing was chosen, and nothing is invoked. Any other identifier
            // outside every part's range is credited to the host and not invoked either.
            if (outcome.command && outcome.owner.empty()) {
                outcome.owner = HostOwnerName;
            } else if (outcome.command) {
                outcome.verb = menu.Verb(outcome.command);
                outcome.invokeResult = menu.Invoke(owner, outcome.command, request.screenPoint);
            }
        }
        outcome.handlers = menu.Handlers();
        // the menu is destroyed and every object released here, on this thread
    }
    // Stored before the state becomes Ended, so that a thread returning from WaitForMenuEnd finds
    // a complete result.
    result = outcome;
    insideMenu = false;
    state = State::Ended;
    if (quitAfterMenu)
        DestroyWindow(Window());
}

bool ContextMenuHost::BeginTracking(CompositeContextMenu& menu)
{
    trackedHandlers = menu.Handlers();
    composite = &menu;
    // Starts from zero for each menu, so an idle of the previous one cannot satisfy
    // WaitForMenuIdle.
    idleCount = 0;
    idleAtLastInput = 0;
    currentPopup = nullptr;
    currentPopupWindow = nullptr;
    trackedMenu = menu.Menu();
    // A cancellation during building had no menu loop to end, so it takes effect here: the loop is
    // not started.
    if (cancelRequested.load())
        return false;
    // A popup whose owner is not in the foreground does not close when the user clicks elsewhere,
    // and synthetic keys go to the foreground window.
    SetForegroundWindow(Window());
    // observers of the input the menu loop takes; installed last, so they
    // see it before any hook a handler set
    ObservingHost = this;
    keyboardObserver = SetWindowsHookExA(WH_KEYBOARD, KeyboardObserver, nullptr, GetCurrentThreadId());
    mouseObserver = SetWindowsHookExA(WH_MOUSE, MouseObserver, nullptr, GetCurrentThreadId());
    // Comes last, so the observers are in place before another thread sees the menu as tracked and
    // sends input.
    state = State::Tracking;
    return true;
}

void ContextMenuHost::EndTracking()
{
    // Idle messages stop counting from here. The state stays Building until the chosen command has
    // run and the objects are released.
    state = State::Building;
    if (keyboardObserver)
        UnhookWindowsHookEx(keyboardObserver);
    if (mouseObserver)
        UnhookWindowsHookEx(mouseObserver);
    keyboardObserver = mouseObserver = nullptr;
    ObservingHost = nullptr;
}

UINT ContextMenuHost::Track(CompositeContextMenu& menu, POINT point)
{
    UINT command = 0;
    if (BeginTracking(menu)) {
        command = UINT(TrackPopupMenuEx(menu.Menu(), TrackFlags, point.x, point.y, Window(), nullptr));
        EndTracking();
    }
    // Cleared even if tracking never began, because the menu is a local of RunMenu and soon gone.
    composite = nullptr;
    trackedMenu = nullptr;
    currentPopup = nullptr;
    currentPopupWindow = nullptr;
    return command;
}

UINT ContextMenuHost::TrackMenuBar(CompositeContextMenu& menu, const ShellItem& item, UINT flags)
{
    HostMenuBar bar;
    if (!bar.Attach(Window(), menu.Menu()))
        return 0;
    // Also serves as the sign that a menu bar is tracked, which the WM_COMMAND and
    // WM_INITMENUPOPUP cases test, so it is set before the loop starts.
    barItem = &item;
    barFlags = flags;
    fileShown = false;
    barCommand = 0;
    trackedBar = bar.Bar();
    if (BeginTracking(menu)) {
        // the loop runs inside the window's default procedure
        SendMessageA(Window(), WM_SYSCOMMAND, SC_KEYMENU, FileMnemonic);
        MSG msg;
        // A command that was posted instead of sent is still queued when the loop returns.
        // Dispatching it here lets the window record it in barCommand before that is returned.
        while (PeekMessageA(&msg, Window(), WM_COMMAND, WM_COMMAND, PM_REMOVE))
            DispatchMessageA(&msg);
        EndTracking();
    }
    trackedBar = nullptr;
    barItem = nullptr;
    composite = nullptr;
    trackedMenu = nullptr;
    currentPopup = nullptr;
    currentPopupWindow = nullptr;
    return barCommand;
}

// File opens again: Explorer asks the selection's handlers for its entries anew.
void ContextMenuHost::InitBarPopup(HMENU popup)
{
    // The first opening shows the entries RunMenu has just built; only later ones rebuild them.
    if (fileShown && composite && composite->Menu() == popup)
        composite->Rebuild(Window(), *barItem, barFlags);
    fileShown = true;
}

// Explorer shows the owner's help text for the selected entry in its status
// bar, and for an entry that opens a submenu the text of that entry's command.
void ContextMenuHost::ShowMenuHelp(WPARAM wParam, LPARAM lParam)
{
    UINT item = LOWORD(wParam), flags = HIWORD(wParam);
    HMENU menu = reinterpret_cast<HMENU>(lParam);
    if (flags == MenuClosedFlags && !menu) {
        ShowStatus(restingStatus, false);
        return;
    }
    // For an entry with a submenu the low word is a position instead of an identifier, so the
    // identifier is looked up.
    UINT id = (flags & MF_POPUP) ? MenuItemId(menu, int(item)) : item;
    if (flags & MF_SEPARATOR)
        id = 0;
    // An entry without an identifier or owner clears the line, so the previous entry's help does
    // not linger.
    ShowStatus(composite && id ? composite->HelpText(id) : std::wstring(), true);
}

void ContextMenuHost::ShowStatus(const std::wstring& text, bool menuHelp)
{
    HWND bar = StatusBar();
    // Simple mode shows menu help as one text of its own, apart from the text of the normal parts.
    SendMessageW(bar, SB_SIMPLE, menuHelp, 0);
    SendMessageW(bar, SB_SETTEXTW, menuHelp ? (SB_SIMPLEID | SBT_NOBORDERS) : 0,
                 reinterpret_cast<LPARAM>(text.c_str()));
}

std::string ContextMenuHost::StatusText() const
{
    HWND bar = StatusBar();
    if (!bar)
        return {};
    // in simple mode part 0 reads the simple text
    const WPARAM part = 0;
    // The low word is the length and the high word the drawing style. The extra character makes
    // room for the terminator, which the resize cuts off again.
    size_t length = LOWORD(SendWithin(bar, SB_GETTEXTLENGTHW, part, 0));
    std::wstring text(length + 1, L'\0');
    SendWithin(bar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(length);
    return AnsiFromWide(text);
}

void ContextMenuHost::NoteIdle(HWND popupWindow)
{
    currentPopupWindow = popupWindow;
    currentPopup = popupWindow ? reinterpret_cast<HMENU>(SendMessageA(popupWindow, MN_GETHMENU, 0, 0)) : nullptr;
    // Raised last, so a thread that sees the new count finds the popup that went with it.
    ++idleCount;
}

void ContextMenuHost::NoteKeyMessage(bool taken, WPARAM key, LPARAM flags)
{
    // The menu loop peeks at a key message (HC_NOREMOVE) before it takes it
    // (HC_ACTION), and may peek more than once: those calls are one message.
    // A key that a later hook keeps from the menu is only peeked at. Under
    // Wine the release of a character of its own (VK_PACKET) comes with the
    // flags of its press, but its press is taken before it comes.
    bool peekedBefore = keyPeeked && key == peekedKey && flags == peekedFlags;
    // Two peeks and then the taking add one: the first call counts, and the other two match the
    // remembered key and flags. Taking clears keyPeeked, so the same key pressed again counts
    // anew.
    if (!peekedBefore)
        ++keyMessages;
    keyPeeked = !taken;
    peekedKey = key;
    peekedFlags = flags;
}

void ContextMenuHost::NoteInput()
{
    // Marks the idle count at this input: with 4 stored, a wait needs 5. It is stored before
    // inputCount rises, so a waiter that sees the new input does not compare with an older mark.
    idleAtLastInput = idleCount.load();
    ++inputCount;
}

LRESULT CALLBACK ContextMenuHost::KeyboardObserver(int code, WPARAM wParam, LPARAM lParam)
{
    // A negative code must be passed on without being handled. ObservingHost is null on this
    // thread outside tracking.
    if (code >= 0 && ObservingHost) {
        ObservingHost->NoteKeyMessage(code == HC_ACTION, wParam, lParam);
        ObservingHost->NoteInput();
        // a hook after this one may keep the key from the menu, which then
        // has nothing to act on and reports no new idle: this message gives
        // it one, after the keys still queued
        PostMessageA(ObservingHost->Window(), WM_NULL, 0, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK ContextMenuHost::MouseObserver(int code, WPARAM wParam, LPARAM lParam)
{
    if (code >= 0 && ObservingHost)
        ObservingHost->NoteInput();
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool ContextMenuHost::WaitForMenuIdle(DWORD timeoutMs)
{
    // Ended stops the poll early, as a menu that is already over would otherwise cost the whole
    // timeout. The result is then decided afresh, so that case returns false.
    PollUntil([this] { return state.load() == State::Ended || (MenuTracked() && idleCount.load() > 0); }, timeoutMs);
    return MenuTracked() && idleCount.load() > 0;
}

bool ContextMenuHost::WaitForMenuEnd(DWORD timeoutMs)
{
    return PollUntil([this] { return state.load() == State::Ended; }, timeoutMs);
}

bool ContextMenuHost::WaitForIdleAfter(unsigned count, DWORD timeoutMs)
{
    return PollUntil([this, count] { return idleCount.load() > count; }, timeoutMs);
}

bool ContextMenuHost::WaitForInputTaken(unsigned inputBefore, DWORD timeoutMs)
{
    return PollUntil([this, inputBefore] {
        // A menu no longer tracked counts as having taken the input: a click may have closed it,
        // and no further idle would come.
        if (!MenuTracked())
            return true;
        return inputCount.load() > inputBefore && idleCount.load() > idleAtLastInput.load();
    }, timeoutMs);
}

bool ContextMenuHost::WaitForKeysTaken(unsigned messagesBefore, UINT keysSent, DWORD timeoutMs)
{
    // Sending nothing fails at once. With messagesBefore 10 and keysSent 2, the wait ends when the
    // count reaches 12 and an idle has followed the last input.
    return keysSent && PollUntil([this, messagesBefore, keysSent] {
        if (!MenuTracked())
            return true;
        return keyMessages.load() - messagesBefore >= keysSent && idleCount.load() > idleAtLastInput.load();
    }, timeoutMs);
}

bool ContextMenuHost::PressKey(WORD virtualKey, DWORD timeoutMs)
{
    // Read before sending, because the menu thread may take the keys before the wait begins.
    unsigned before = keyMessages.load();
    if (!WaitForKeysTaken(before, SendKeyPress(virtualKey), timeoutMs))
        return false;
    ForgetKeyPresses({ virtualKey });
    return true;
}

bool ContextMenuHost::PressChord(const std::vector<WORD>& keys, DWORD timeoutMs)
{
    unsigned before = keyMessages.load();
    if (!WaitForKeysTaken(before, SendKeyChord(keys), timeoutMs))
        return false;
    ForgetKeyPresses(keys);
    return true;
}

bool ContextMenuHost::TypeCharacter(char character, DWORD timeoutMs)
{
    unsigned before = keyMessages.load();
    return WaitForKeysTaken(before, SendCharacter(character), timeoutMs);
}

bool ContextMenuHost::MovePointer(POINT screen, DWORD timeoutMs)
{
    // Windows may merge pointer moves, so the pointer methods wait for at least one more input
    // instead of an exact number.
    unsigned before = inputCount.load();
    return SendPointerMove(screen) && WaitForInputTaken(before, timeoutMs);
}

bool ContextMenuHost::Click(POINT screen, bool rightButton, DWORD timeoutMs)
{
    unsigned before = inputCount.load();
    return SendClick(screen, rightButton) && WaitForInputTaken(before, timeoutMs);
}

bool ContextMenuHost::HighlightEntry(const std::string& text, DWORD timeoutMs)
{
    HMENU popup = CurrentPopup();
    // Without an open popup the target is -1, and no key is sent.
    int target = popup ? FindMenuItem(popup, text) : -1;
    return target >= 0 && HighlightPosition(target, timeoutMs);
}

bool ContextMenuHost::HighlightPosition(int target, DWORD timeoutMs)
{
    HMENU popup = CurrentPopup();
    if (!popup || target < 0 || target >= GetMenuItemCount(popup))
        return false;
    // Down wraps from the last entry to the first, so one round reaches every selectable entry,
    // and the extra step allows for a start with nothing highlighted. With 5 entries at most 6
    // keys are sent, which also ends the search for an entry that Down skips, such as a separator.
    for (int step = 0, limit = GetMenuItemCount(popup); step <= limit; ++step) {
        if (HighlightedMenuItem(popup) == target)
            return true;
        if (!PressKey(VK_DOWN, timeoutMs) || !MenuTracked())
            return false;
    }
    return HighlightedMenuItem(popup) == target;
}

std::vector<ShownPopup> ContextMenuHost::ShownPopups() const
{
    std::vector<ShownPopup> popups;
    // EnumWindows makes all its calls before it returns, so pointing at the local vector is sound.
    PopupSearch search = { ThreadId(), &popups };
    EnumWindows(CollectPopup, reinterpret_cast<LPARAM>(&search));
    return popups;
}

void ContextMenuHost::CancelMenu()
{
    // The flag comes first to catch a menu still being built, which BeginTracking then does not
    // show; the posted message ends a loop already running.
    cancelRequested = true;
    if (HWND host = Window())
        PostMessageA(host, WM_CANCELMODE, 0, 0);
    // also a menu a handler tracks on a thread of its own
    if (MenuTracked())
        EndMenu();
}
