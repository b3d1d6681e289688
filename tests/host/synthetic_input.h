// Input as the user gives it, through the system's input queue (SendInput):
// it reaches whichever thread has the keyboard focus or the pointer.
#pragma once

#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// A pointer event at `screen` in absolute coordinates, scaled so that the
// system's scaling back lands on that pixel itself.
INPUT PointerInput(POINT screen, DWORD flags);
// True when the pointer has stayed at `screen` for `settleMs`. Under X a warp
// or move comes back as a motion event late, which can put the pointer back
// where an earlier move left it.
bool PointerStaysAt(POINT screen, DWORD settleMs);
// Moves the pointer to `screen` (with SendPointerMove, or with `move` where
// the move takes more) until it has stayed there for `settleMs`: each move
// is given time to arrive, then the pointer must stay. False when it has not
// stayed after a few moves.
bool MovePointerUntilSettled(POINT screen, DWORD settleMs, const std::function<void()>& move = nullptr);

// The key senders return how many key events they queued, each a key
// message for the thread with the focus; 0 when the system took none. The
// system queues the events of one call one by one, so that thread can take
// the first before the last is there.
UINT SendKeyPress(WORD virtualKey);
// The press alone, or the release alone.
UINT SendKeyEvent(WORD virtualKey, bool release);
// Presses the keys in order and lets them go in the reverse order: a key
// with its modifiers first, as in { VK_SHIFT, VK_F10 }.
UINT SendKeyChord(const std::vector<WORD>& keys);
// Types `character` with the keys of the current layout (Shift first where
// needed), or as a character of its own (KEYEVENTF_UNICODE) where no key of
// the layout types it.
UINT SendCharacter(char character);
// Once a thread has taken the key messages of `keys`: reads each key's
// pressed-since-the-last-look bit off, on a thread of its own, as a wait on
// the taking thread that begins after would under Windows. Wine answers a
// thread that read the keys less than 50 ms before from its last answer and
// leaves the bit set, so a key already taken would show as pressed at the
// first look that goes past that answer.
void ForgetKeyPresses(const std::vector<WORD>& keys);
bool SendPointerMove(POINT screen);
// One button event (MOUSEEVENTF_LEFTDOWN, ...) that carries its position: one
// without it may be stamped with where the pointer was before the last move.
bool SendButton(DWORD buttonFlags, POINT screen);
bool SendClick(POINT screen, bool rightButton = false);
// Moves the pointer to the screen's bottom-left corner, out of the way of the
// menus a script opens, so that only the script's own input selects entries.
bool ParkPointer();

// Virtual key of a name used on command lines and in scripts: "right",
// "down", "enter", "esc", ... or a single letter or digit; 0 when unknown.
WORD VirtualKeyNamed(const std::string& name);
