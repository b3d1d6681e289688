// What a population worker needs done to its menu after `done`: the menu
// thread does it, so that no worker ever reads or changes a menu. A question
// is sent and waited for, so its level stays alive for the answer; an
// examined entry is handed over in the level's record and the menu thread
// comes for it, at once after a quiet spell and then on a timer, so that a
// running second pass never keeps the popup from its input or from going
// idle. The menu thread acts only for a level that is published and not
// aborted, and a cleared menu is never filled by a level other than its own.
#pragma once

#include "menu_model.h"

// The registered message the workers send to MenuOwnerWindow, and its kinds (wParam).
UINT WorkerRequestMessage();
enum RequestKind : WPARAM { EntryUnderCursorKind = 1, ApplyExaminedKind, DetachEmptyKind, FolderOnScreenKind, TakeOverKind };

// Menu position under the pointer in the level's menu, or -1 (also when the
// level is no longer shown).
int AskEntryUnderCursor(MenuLevel* level);
// Gives the entry at `position` the submenu its record's flags call for,
// marks it examined and repaints its arrow square.
void AskApplyExamined(MenuLevel* level, int position);
// The same, handed over: the worker goes on with the next entry while the
// menu thread settles this one together with the others handed over
// meanwhile, in one repaint of the popup. The menu thread is told when it is
// not already coming, or at once when `now` (the entry under the resting
// pointer). Sent instead when there is no room to hand it over.
void HandOverExamined(MenuLevel* level, int position, bool now);
// The pass is over: what is still handed over is taken at once.
void FinishHandOver(MenuLevel* level);
// Whether `folder` is on screen in the open cascade (FolderOnScreen, asked of
// the menu thread, which alone may read the other levels); false when the
// level is no longer shown.
bool AskFolderOnScreen(LPCITEMIDLIST folder, MenuLevel* level);
// Whether marking an examined entry needs the menu thread at all: a submenu
// to attach or an arrow square to repaint. Any other the worker marks itself.
bool ExaminedNeedsMenuThread(const MenuItem& record, const MenuLevel* level);
// The level turned out empty: its popup is to leave its parent entry once it
// is no longer on screen; the level then owns it and destroys it on its way out.
void AskDetachEmptyLevel(MenuLevel* level);

// On the menu thread: answers one request (wParam the kind, lParam the request).
LRESULT AnswerWorkerRequest(WPARAM kind, LPARAM request);

// The registered message a worker posts to MenuOwnerWindow when the menu
// thread is to come for its examined entries.
UINT ExaminedMessage();
// On the menu thread. The message: settles what the live levels handed over
// and goes on with the owner window's timer (its identifier TakeOverTimer).
// Each tick settles what came since; a tick that finds nothing stops the
// timer, and the workers post again. The menu gone idle: the next tick comes
// a whole step later, so a popup that repaints slowly still goes idle
// between its repaints.
void TakeOverExamined();
void TakeOverTick();
void MenuWentIdle();
// The menu ends: no tick comes any more.
void StopTakingOver();
constexpr UINT_PTR TakeOverTimer = 0x544C4558;

// True for a level that is published in its table entry and not aborted.
bool LevelIsLive(const MenuLevel* level);
