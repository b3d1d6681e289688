// What a population worker needs done to its menu after `done`: the menu
// thread does it, so that no worker ever reads or changes a menu. A question
// is sent and waited for, so its level stays alive for the answer; an
// examined entry is posted, naming its level by serial, since the level may
// be gone by the time it arrives. The menu thread acts only for a level that
// is published and not aborted, and a cleared menu is never filled by a
// level other than its own.
#pragma once

#include "menu_model.h"

// The registered message the workers send to MenuOwnerWindow, and its kinds (wParam).
UINT WorkerRequestMessage();
enum RequestKind : WPARAM { EntryUnderCursorKind = 1, ApplyExaminedKind, DetachEmptyKind, FolderOnScreenKind };

// Menu position under the pointer in the level's menu, or -1 (also when the
// level is no longer shown).
int AskEntryUnderCursor(MenuLevel* level);
// Gives the entry at `position` the submenu its record's flags call for,
// marks it examined and repaints its arrow square.
void AskApplyExamined(MenuLevel* level, int position);
// The same, posted: the worker goes on with the next entry while the menu
// thread settles this one (the popup repaints once for the entries settled
// meanwhile). Sent instead when it cannot be posted.
void PostApplyExamined(MenuLevel* level, int position);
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

// The registered message PostApplyExamined posts to MenuOwnerWindow: wParam
// the position, lParam the level's serial.
UINT ExaminedMessage();
// On the menu thread: settles a posted entry of a level that is still live;
// the level may have gone meanwhile, so it is found by its serial.
void ApplyPostedExamined(WPARAM position, LPARAM serial);

// True for a level that is published in its table entry and not aborted.
bool LevelIsLive(const MenuLevel* level);
