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

void ApplyExamined(MenuLevel* level, int position)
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
        if (EntryUnderCursor(level->menuWindow, level->menu) == position)
            OpenSubmenuByKeys(ItemLevel(CurrentItemId) + 1);
    }
    record.examined = 1;
    if (level->menuWindow && HasArrowSquare(record))
        InvalidateArrow(level->menuWindow, level->menu, position);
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

void PostApplyExamined(MenuLevel* level, int position)
{
    HWND owner = MenuOwnerWindow;
    if (!owner || level->abort)
        return;
    if (!level->serial || !PostMessageA(owner, ExaminedMessage(), WPARAM(position), LPARAM(level->serial)))
        AskApplyExamined(level, position);
}

void ApplyPostedExamined(WPARAM position, LPARAM serial)
{
    if (!serial)
        return;
    for (UINT32 k = 1; k < UINT32(LevelCount); ++k) {
        MenuLevel* level = LevelTable[k];
        if (level && level->serial == UINT32(serial)) {
            if (LevelIsLive(level) && position < WPARAM(level->entryCount))
                ApplyExamined(level, int(position));
            return;
        }
    }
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
        ApplyExamined(level, request->position);
        break;
    case FolderOnScreenKind:
        request->answer = FolderOnScreen(request->list, level);
        break;
    case DetachEmptyKind:
        level->detachWanted = true;
        DetachHiddenEmptyLevels();
        break;
    }
    request->answered = true;
    return 1;
}
