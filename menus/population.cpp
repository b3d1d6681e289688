#include "population.h"
#include "entry_text.h"
#include "menu_keys.h"
#include "owner_draw.h"
#include "population_rules.h"
#include "ready_worker.h"
#include "../base/module_state.h"
#include "../base/menu_item_info.h"

namespace {

constexpr DWORD SupervisionStepMs = 50;

// The worker has settled the entries; the menu thread puts them in, so that no
// other thread ever changes a menu the user may be looking at.
void InsertEntries(MenuLevel* level)
{
    for (int position = 0; position < level->entryCount; ++position) {
        UINT32 index = UINT32(level->entries[position]);
        const MenuItem& record = level->items[index];
        MENUITEMINFOA info = ClassicMenuItemInfo(MIIM_ID | MIIM_DATA);
        info.wID = FirstCommandId;
        info.dwItemData = MakeItemCommandId(level->levelNumber, index);
        if (record.icon == TitleEntryIcon) {
            info.fMask |= MIIM_STATE;
            info.fState = MFS_GRAYED;
        }
        if (HMENU submenu = record.submenu) {
            info.fMask |= MIIM_SUBMENU;
            info.hSubMenu = submenu;
        }
        UINT type = MFT_OWNERDRAW | (StartsColumn(position, ItemsPerColumn) ? MFT_MENUBARBREAK : 0);
        InsertEntryWithText(level->menu, position, info, type, record);
    }
}

// One step of the wait for the worker, ended early when the level is settled
// or the thread has gone: a small folder is done long before a whole step.
void WaitStep(const MenuLevel* level, HANDLE thread)
{
    if (!level->settled) {
        Sleep(SupervisionStepMs);
        return;
    }
    HANDLE handles[] = { level->settled, thread };
    WaitForMultipleObjects(2, handles, FALSE, SupervisionStepMs);
}

} // namespace

WorkerThreadStarter StartWorkerThread = StartOnReadyWorker;

bool PopulateLevel(MenuLevel* level)
{
    SelectionMoved(false);
    MenuKeyWatch keys;
    level->settled = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = StartWorkerThread(PopulationWorker, level);
    if (!thread) {
        // nobody else will free the level or end its busy cursor
        UINT32 session = level->session;
        FreeLevel(level);
        SendMessageA(MenuOwnerWindow, BusyCursorMessage, 0, session);
        return false;
    }
    // The worker frees the level as soon as it sees `abort`, which only this
    // loop sets: the level is read here only before that, and `abort` is the
    // last thing written to it.
    bool aborted = false;
    bool measured = false;
    for (;;) {
        // the menu asks for every entry's size once the message returns
        if (!measured && level->sortedCount > 0) {
            MeasureNames(level->items, level->sortedOrder, level->sortedCount);
            measured = true;
        }
        if (level->done)
            break;
        DWORD exitCode = STILL_ACTIVE;
        if (level->failed || !GetExitCodeThread(thread, &exitCode) || exitCode != STILL_ACTIVE ||
            SelectionMoved(true) || MouseButtonDown() || keys.Pressed()) {
            aborted = true;
            break;
        }
        WaitStep(level, thread);
    }
    CloseHandle(thread);
    if (aborted) {
        level->abort = 1;
        return false;
    }
    InsertEntries(level);
    return true;
}
