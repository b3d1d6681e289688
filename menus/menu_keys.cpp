#include "menu_keys.h"

namespace {

constexpr BYTE WatchedKeys[] = { VK_ESCAPE, VK_LEFT, VK_UP, VK_DOWN, VK_RETURN };
constexpr SHORT KeyIsDown = SHORT(0x8000);
constexpr SHORT PressedSinceLastRead = 0x0001;

} // namespace

static_assert(sizeof WatchedKeys == MenuKeyWatch::KeyCount, "one remembered state per watched key");

MenuKeyWatch::MenuKeyWatch()
{
    // reading the queue's status forgets the key messages that came before,
    // reading the keys their earlier presses
    GetQueueStatus(QS_KEY);
    for (int i = 0; i < KeyCount; ++i)
        down[i] = (GetAsyncKeyState(WatchedKeys[i]) & KeyIsDown) != 0;
}

bool MenuKeyWatch::Pressed()
{
    bool pressed = false;
    for (int i = 0; i < KeyCount; ++i) {
        SHORT state = GetAsyncKeyState(WatchedKeys[i]);
        bool isDown = (state & KeyIsDown) != 0;
        // a tap between two looks shows only in the low bit; a key held
        // since before the wait counts once it was let go and pressed again
        if ((state & PressedSinceLastRead) || (isDown && !down[i]))
            pressed = true;
        down[i] = isDown;
    }
    // after the keys: a press they show has its message queued by now
    if (LOWORD(GetQueueStatus(QS_KEY)) & QS_KEY)
        keyQueued = true;
    return pressed && keyQueued;
}
