// What a population worker needs done to its menu after `done`: the menu
// thread does it, so that no worker ever reads or changes a menu. The worker
// asks with SendMessage and waits, so its level stays alive for the answer;
// the menu thread acts only for a level that is published and not aborted,
// and a cleared menu is never filled by a level other than its own.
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

// True for a level that is published in its table entry and not aborted.
bool LevelIsLive(const MenuLevel* level);
