// Type to select in the cascade's popups. Owner-drawn entries give the menu
// no mnemonics, so the owner window answers WM_MENUCHAR for them.
#pragma once

#include <windows.h>

// On the menu thread: the WM_MENUCHAR answer for `popup` when it is the
// menu of a shown level of the cascade: the next entry after the highlighted
// one (going round) whose shown name starts with the typed character (the
// low word of `wParam`, in the ANSI code page), compared without case as the
// code page folds it, is selected, never opened or chosen; the separator and
// "(Empty)" never are. No match: the menu beeps. False for any other menu,
// which stays the host's.
bool AnswerTypedCharacter(HMENU popup, WPARAM wParam, LRESULT& answer);

// On the menu thread, from the keyboard hook: a space typed in the popup of
// the highlighted cascade entry selects as any other character does (the
// menu itself would choose the highlighted entry). False when no entry of
// the cascade is highlighted.
bool TypeSpaceInCurrentPopup();
