#include "worker_requests.h"
#include "empty_level.h"
#include "population_rules.h"
#include "../base/module_state.h"
#include "../base/menu_item_info.h"
#include "../shell/folder_tests.h"

namespace {

struct WorkerRequest {
    MenuLevel* level;
    int position;
    int answer;
    bool answered;
    LPCITEMIDLIST list;
};

// Sends to the owner of the menu. After the menu closed the owner has its own
// procedure back, which does not know the message and leaves it unanswered.
// The level names the request it waits on, so that the menu thread never
// follows a pointer it did not get from one of its own levels.
void Ask(RequestKind kind, WorkerRequest& request)
{
    HWND owner = MenuOwnerWindow;
    if (!owner || request.level->abort)
        return;
    request.level->pendingRequest = &request;
    SendMessageA(owner, WorkerRequestMessage(), kind, reinterpret_cast<LPARAM>(&request));
    request.level->pendingRequest = nullptr;
}

// The published, live level whose worker waits on `request`, or null (also
// for a message that came from elsewhere).
MenuLevel* LevelAsking(LPARAM request)
{
    if (!request)
        return nullptr;
    for (UINT32 k = 1; k < UINT32(LevelCount); ++k) {
        MenuLevel* level = LevelTable[k];
        if (level && level->pendingRequest == reinterpret_cast<void*>(request))
            return LevelIsLive(level) ? level : nullptr;
    }
    return nullptr;
}

bool SubmenuWanted(const MenuItem& record, const MenuLevel* level)
{
    return (record.flags & HasSubmenu) && LevelMayOpenSubmenus(level->levelNumber);
}

bool HasArrowSquare(const MenuItem& record)
{
    return (record.flags & SFGAO_FOLDER) || record.link;
}

// `under`: the entry under the pointer, looked at by the caller once for all
// the entries it settles at a time, since the pointer stays put meanwhile.
void ApplyExamined(MenuLevel* level, int position, int under)
{
    if (position < 0 || position >= level->entryCount)
        return;
    MenuItem& record = level->items[level->entries[position]];
    if (SubmenuWanted(record, level)) {
        // the parent entry got its popup at insertion: reuse it
        HMENU submenu = record.submenu;
        if (!submenu) {
            submenu = NewPopup();
            record.submenu = submenu;
        }
        MENUITEMINFOA info = ClassicMenuItemInfo(MIIM_SUBMENU);
        info.hSubMenu = submenu;
        SetMenuItemInfoA(level->menu, position, TRUE, &info);
        if (under == position)
            OpenSubmenuByKeys(ItemLevel(CurrentItemId) + 1);
    }
    if (level->menuWindow && HasArrowSquare(record))
        InvalidateArrow(level->menuWindow, level->menu, position);
    // last: whoever finds the entry examined finds its repaint asked for
    record.examined = 1;
}

// The take-over timer's step: often enough that an examined entry shows so at
// once to the eye, seldom enough that a popup of hundreds of entries, which
// the menu draws whole on each repaint, still goes idle between them. The
// step is counted from the moment the menu went idle after the last take,
// since the repaint that take caused may be longer than the step; a menu
// that never goes idle gets its next take after the longer step.
constexpr UINT TakeOverStepMs = 50;
constexpr UINT TakeOverLongStepMs = 4 * TakeOverStepMs;

// Menu thread only: the window the take-over timer runs on, null when none,
// and whether the menu is yet to go idle since the last take.
HWND TakeOverWindow;
bool IdleAwaited;

void SetTakeOverTimer(UINT stepMs)
{
    HWND owner = MenuOwnerWindow;
    if (TakeOverWindow && TakeOverWindow != owner)
        StopTakingOver();
    TakeOverWindow = owner && SetTimer(owner, TakeOverTimer, stepMs, nullptr) ? owner : nullptr;
}

// After a take: the next comes a step after the menu goes idle, or after the
// longer step.
void AwaitNextTake()
{
    SetTakeOverTimer(TakeOverLongStepMs);
    IdleAwaited = true;
}

// Settles, in the order they came, the entries the level's worker handed over
// since the last take; false when none came.
bool TakeFrom(MenuLevel* level)
{
    int handed = level->handedCount;
    if (handed == level->takenCount)
        return false;
    int under = EntryUnderCursor(level->menuWindow, level->menu);
    for (int k = level->takenCount; k < handed; ++k)
        ApplyExamined(level, level->handedOver[k], under);
    level->takenCount = handed;
    return true;
}

// Takes what every live level handed over. A level that handed nothing over
// since the last take is no longer awaited, so its worker posts for its next
// entry; one that handed an entry over just before that learns it from this
// take. False when no level is awaited any more.
bool TakeFromLiveLevels()
{
    bool awaited = false;
    for (UINT32 k = 1; k < UINT32(LevelCount); ++k) {
        MenuLevel* level = LevelTable[k];
        if (!LevelIsLive(level))
            continue;
        if (TakeFrom(level)) {
            awaited = true;
            continue;
        }
        if (!level->takeOverAwaited)
            continue;
        level->takeOverAwaited = false;
        if (TakeFrom(level)) {
            level->takeOverAwaited = true;
            awaited = true;
        }
    }
    return awaited;
}

// Tells the menu thread to come for the level's examined entries; sent
// instead when it cannot be posted.
void CallTakeOver(MenuLevel* level)
{
    HWND owner = MenuOwnerWindow;
    if (!owner || level->abort)
        return;
    if (!PostMessageA(owner, ExaminedMessage(), 0, 0)) {
        WorkerRequest request = { level, 0, 0, false, nullptr };
        Ask(TakeOverKind, request);
    }
}

} // namespace

UINT WorkerRequestMessage()
{
    static const UINT message = RegisterWindowMessageA("Treelace_WorkerMsg");
    return message;
}

UINT ExaminedMessage()
{
    static const UINT message = RegisterWindowMessageA("Treelace_ExaminedMsg");
    return message;
}

bool LevelIsLive(const MenuLevel* level)
{
    return level && !level->abort && level->done && LevelAt(level->levelNumber) == level;
}

bool ExaminedNeedsMenuThread(const MenuItem& record, const MenuLevel* level)
{
    return SubmenuWanted(record, level) || HasArrowSquare(record);
}

int AskEntryUnderCursor(MenuLevel* level)
{
    WorkerRequest request = { level, 0, -1, false, nullptr };
    Ask(EntryUnderCursorKind, request);
    return request.answered ? request.answer : -1;
}

void AskApplyExamined(MenuLevel* level, int position)
{
    WorkerRequest request = { level, position, 0, false, nullptr };
    Ask(ApplyExaminedKind, request);
}

void HandOverExamined(MenuLevel* level, int position, bool now)
{
    int handed = level->handedCount;
    if (!level->handedOver || handed >= level->entryCount) {
        AskApplyExamined(level, position);
        return;
    }
    level->handedOver[handed] = position;
    level->handedCount = handed + 1;
    if (!level->takeOverAwaited.exchange(true) || now)
        CallTakeOver(level);
}

void FinishHandOver(MenuLevel* level)
{
    if (level->takeOverAwaited)
        CallTakeOver(level);
}

void TakeOverExamined()
{
    TakeFromLiveLevels();
    AwaitNextTake();
}

void TakeOverTick()
{
    if (TakeFromLiveLevels())
        AwaitNextTake();
    else
        StopTakingOver();
}

void MenuWentIdle()
{
    // only the first idle after a take: a pointer moving over the popup makes
    // the menu go idle after every move, which must not put the take off
    if (!TakeOverWindow || !IdleAwaited)
        return;
    IdleAwaited = false;
    SetTakeOverTimer(TakeOverStepMs);
}

void StopTakingOver()
{
    if (TakeOverWindow)
        KillTimer(TakeOverWindow, TakeOverTimer);
    TakeOverWindow = nullptr;
    IdleAwaited = false;
}

bool AskFolderOnScreen(LPCITEMIDLIST folder, MenuLevel* level)
{
    WorkerRequest request = { level, 0, 0, false, folder };
    Ask(FolderOnScreenKind, request);
    return request.answered && request.answer;
}

void AskDetachEmptyLevel(MenuLevel* level)
{
    WorkerRequest request = { level, 0, 0, false, nullptr };
    Ask(DetachEmptyKind, request);
}

LRESULT AnswerWorkerRequest(WPARAM kind, LPARAM lParam)
{
    MenuLevel* level = LevelAsking(lParam);
    if (!level)
        return 0;
    WorkerRequest* request = reinterpret_cast<WorkerRequest*>(lParam);
    switch (kind) {
    case EntryUnderCursorKind:
        request->answer = EntryUnderCursor(level->menuWindow, level->menu);
        break;
    case ApplyExaminedKind:
        ApplyExamined(level, request->position, EntryUnderCursor(level->menuWindow, level->menu));
        break;
    case FolderOnScreenKind:
        request->answer = FolderOnScreen(request->list, level);
        break;
    case TakeOverKind:
        TakeOverExamined();
        break;
    case DetachEmptyKind:
        level->detachWanted = true;
        DetachHiddenEmptyLevels();
        break;
    }
    request->answered = true;
    return 1;
}
