// The keys with which the user moves on in a menu while the menu thread waits
// for a population: Esc, Left, Up, Down and Enter. The wait looks at the
// keyboard's state only and leaves the key's message queued, so the menu acts
// on the key as soon as the wait is over. A press counts only once a key
// message has come to this thread's queue since the wait began: Wine answers
// a thread that read the keys less than 50 ms before from what it read then,
// so a press the menu had already acted on could show on a later look.
#pragma once

#include <windows.h>

class MenuKeyWatch {
public:
    static constexpr int KeyCount = 5;   // the keys named above

    // Presses made before the wait (the key that opened the popup) do not count.
    MenuKeyWatch();
    // True when a watched key was pressed since the last look.
    bool Pressed();

private:
    bool down[KeyCount];
    bool keyQueued = false;
};
