/*
 * Builds keyboard and mouse events and queues them with SendInput. The key senders share KeyInput,
 * and the pointer senders share PointerInput, which scales a pixel to absolute coordinates. Since
 * queued input takes effect later, MovePointerUntilSettled sends a move, waits for the pointer to
 * arrive while pumping messages, then watches that it stays, and starts over if either fails.
 * ForgetKeyPresses belongs after the key messages have been taken, as it clears state that the
 * presses left behind.
 */
#include "synthetic_input.h"

#include <cctype>

namespace {

constexpr LONGLONG AbsoluteSpan = 65536;
constexpr DWORD PointerStepMs = 10;
constexpr int PointerMoveTries = 5;
constexpr DWORD PointerArrivalMs = 1000;
constexpr DWORD KeyReadTimeoutMs = 5000;

INPUT KeyInput(WORD virtualKey, bool up)
{
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.wScan = WORD(MapVirtualKeyA(virtualKey, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

bool PointerIsAt(POINT screen)
{
    POINT now;
    return GetCursorPos(&now) && now.x == screen.x && now.y == screen.y;
}

// Waits with this thread's messages pumped until the pointer is at `screen`.
bool PointerArrives(POINT screen)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        // The queue is emptied before each look at the pointer, so windows of this thread keep
        // handling their messages during the wait.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        if (PointerIsAt(screen))
            return true;
        // The unsigned difference stays right when the tick count wraps to 0 between the two
        // readings.
        if (GetTickCount() - start >= PointerArrivalMs)
            return false;
        Sleep(PointerStepMs);
    }
}

// A thread of its own has no earlier answer to be given again.
DWORD WINAPI ReadKeysOff(void* parameter)
{
    // The thread owns this vector and deletes it, as the caller may have stopped waiting by then.
    const std::vector<WORD>* keys = static_cast<const std::vector<WORD>*>(parameter);
    // The answers are dropped on purpose: the call itself resets the pressed-since bit.
    for (WORD key : *keys)
        GetAsyncKeyState(key);
    delete keys;
    return 0;
}

struct KeyName {
    const char* name;
    WORD key;
};

constexpr KeyName KeyNames[] = {
    { "left", VK_LEFT }, { "right", VK_RIGHT }, { "up", VK_UP }, { "down", VK_DOWN },
    { "enter", VK_RETURN }, { "esc", VK_ESCAPE }, { "escape", VK_ESCAPE }, { "home", VK_HOME },
    { "end", VK_END }, { "space", VK_SPACE }, { "tab", VK_TAB }, { "apps", VK_APPS },
};

} // namespace

INPUT PointerInput(POINT screen, DWORD flags)
{
    INPUT input = {};
    input.type = INPUT_MOUSE;
    LONGLONG width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // rounded up: the system takes the pixel as dx * width / 65536, rounded down
    input.mi.dx = width > 0 ? LONG((screen.x * AbsoluteSpan + width - 1) / width) : 0;
    // On a screen 1920 wide, x = 100 becomes 3414, which scales back to 100. Rounding down would
    // give 3413, which scales back to 99. The product is formed in 64 bits.
    input.mi.dy = height > 0 ? LONG((screen.y * AbsoluteSpan + height - 1) / height) : 0;
    input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
    return input;
}

bool PointerStaysAt(POINT screen, DWORD settleMs)
{
    DWORD start = GetTickCount();
    // Unlike PointerArrives, this loop pumps no messages. With settleMs 0 it is skipped and the
    // final look alone decides.
    while (GetTickCount() - start < settleMs) {
        if (!PointerIsAt(screen))
            return false;
        Sleep(PointerStepMs);
    }
    return PointerIsAt(screen);
}

bool MovePointerUntilSettled(POINT screen, DWORD settleMs, const std::function<void()>& move)
{
    // Each try can take up to PointerArrivalMs plus settleMs, so the caller may be held for five
    // times that sum. A pointer that arrives but drifts off again costs a try as well.
    for (int i = 0; i < PointerMoveTries; ++i) {
        if (move)
            move();
        else
            SendPointerMove(screen);
        if (PointerArrives(screen) && PointerStaysAt(screen, settleMs))
            return true;
    }
    return false;
}

UINT SendKeyPress(WORD virtualKey)
{
    INPUT inputs[] = { KeyInput(virtualKey, false), KeyInput(virtualKey, true) };
    return SendInput(2, inputs, sizeof(INPUT));
}

UINT SendKeyEvent(WORD virtualKey, bool release)
{
    INPUT input = KeyInput(virtualKey, release);
    return SendInput(1, &input, sizeof(INPUT));
}

UINT SendKeyChord(const std::vector<WORD>& keys)
{
    std::vector<INPUT> inputs;
    for (WORD key : keys)
        inputs.push_back(KeyInput(key, false));
    // { VK_SHIFT, VK_F10 } becomes Shift down, F10 down, F10 up, Shift up, so the modifier is held
    // for the whole stroke of the key.
    for (auto key = keys.rbegin(); key != keys.rend(); ++key)
        inputs.push_back(KeyInput(*key, true));
    // One SendInput call for the whole chord keeps other input from falling between its events.
    return inputs.empty() ? 0 : SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
}

void ForgetKeyPresses(const std::vector<WORD>& keys)
{
    // A copy on the heap, because the wait below can time out while the thread is still reading;
    // the caller's vector might be gone by then.
    std::vector<WORD>* read = new std::vector<WORD>(keys);
    HANDLE thread = CreateThread(nullptr, 0, ReadKeysOff, read, 0, nullptr);
    if (!thread) {
        // No thread took the copy over, so it is deleted here.
        delete read;
        return;
    }
    WaitForSingleObject(thread, KeyReadTimeoutMs);
    CloseHandle(thread);
}

UINT SendCharacter(char character)
{
    SHORT scan = VkKeyScanA(character);
    if (scan != -1) {
        // The low byte is the virtual key and bit 0 of the high byte means Shift: 0x0141 for 'A'
        // gives { VK_SHIFT, 0x41 }.
        std::vector<WORD> keys;
        if (HIBYTE(scan) & 1)
            keys.push_back(VK_SHIFT);
        keys.push_back(LOBYTE(scan));
        return SendKeyChord(keys);
    }
    WCHAR wide = 0;
    if (MultiByteToWideChar(CP_ACP, 0, &character, 1, &wide, 1) != 1)
        return 0;
    // For KEYEVENTF_UNICODE the virtual key must be 0, which the zeroed structures provide, and
    // wScan carries the UTF-16 unit in place of a scan code.
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = wide;
        input.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    return SendInput(2, inputs, sizeof(INPUT));
}

bool SendPointerMove(POINT screen)
{
    INPUT input = PointerInput(screen, 0);
    return SendInput(1, &input, sizeof(INPUT)) == 1;
}

bool SendButton(DWORD buttonFlags, POINT screen)
{
    INPUT input = PointerInput(screen, buttonFlags);
    return SendInput(1, &input, sizeof(INPUT)) == 1;
}

bool SendClick(POINT screen, bool rightButton)
{
    DWORD down = rightButton ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN;
    DWORD up = rightButton ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP;
    // Both events carry the position, so the release lands on the same pixel as the press.
    INPUT inputs[] = { PointerInput(screen, down), PointerInput(screen, up) };
    return SendInput(2, inputs, sizeof(INPUT)) == 2;
}

bool ParkPointer()
{
    // The last row is the height less one: 767 on a screen 768 high.
    return SendPointerMove({ 0, GetSystemMetrics(SM_CYSCREEN) - 1 });
}

WORD VirtualKeyNamed(const std::string& name)
{
    for (const KeyName& entry : KeyNames)
        if (lstrcmpiA(entry.name, name.c_str()) == 0)
            return entry.key;
    // Virtual keys of letters and digits equal their upper-case ASCII codes: "a" gives 0x41 and
    // "7" gives 0x37. The casts matter because the cctype functions are undefined for negative
    // values.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return WORD(std::toupper(static_cast<unsigned char>(name[0])));
    return 0;
}
