#include "owner_hooks.h"
#include "cascade_popups.h"
#include "empty_level.h"
#include "menu_session.h"
#include "owner_draw.h"
#include "population.h"
#include "ready_worker.h"
#include "typed_entry.h"
#include "worker_requests.h"
#include "cascade_commands.h"
#include "../base/module_state.h"
#include "../shell/shell_idlist.h"

CascadeCommandTable CascadeCommands;

namespace {

void OpenCommand()
{
    if (CascadeCommands.openCurrentItem)
        CascadeCommands.openCurrentItem();
}

// Where an entry's menu asked for from the keyboard opens: past the entry's
// icon, halfway down the entry.
bool EntryMenuPoint(UINT32 itemCommandId, POINT& point)
{
    MenuLevel* level = LevelAt(ItemLevel(itemCommandId));
    if (!level)
        return false;
    for (int position = 0; position < level->entryCount; ++position) {
        RECT entry;
        if (UINT32(level->entries[position]) == ItemIndex(itemCommandId) &&
            GetMenuItemRect(nullptr, level->menu, UINT(position), &entry)) {
            point = { entry.left + IconWidth, (entry.top + entry.bottom) / 2 };
            return true;
        }
    }
    return false;
}

void ShowCurrentItemMenu(bool atEntry)
{
    if (CurrentItemId == 0) {
        if (!atEntry)
            OpenCommand();   // a right click on the Treelace entry acts like a left one
        return;
    }
    MenuItem* record = ItemRecord(CurrentItemId);
    if (!record)
        return;
    LPCITEMIDLIST list = record->link ? record->link : record->target;
    if (!list || IdListIsEmpty(list) || !CascadeCommands.showItemMenu)
        return;
    POINT point;
    if (atEntry && !EntryMenuPoint(CurrentItemId, point))
        return;
    CascadeCommands.showItemMenu(list, atEntry ? &point : nullptr);
}

// Only decrements of the menu being tracked count: a worker of an earlier
// menu may post its own late.
void ChangeBusyCount(WPARAM started, LPARAM session)
{
    if (UINT32(session) != MenuSession)
        return;
    BusyCursorCount += started == 1 ? 1 : -1;
    if (BusyCursorCount == 1)
        SetCursor(LoadCursorA(nullptr, IDC_APPSTARTING));
    else if (BusyCursorCount == 0)
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
}

LRESULT InitCascadePopup(HMENU popup, UINT parentPosition)
{
    DetachHiddenEmptyLevels(popup);
    UINT32 current = CurrentItemId;
    UINT32 levelNumber = ItemLevel(current) + 1;
    if (levelNumber >= UINT32(LevelCount))
        return 0;   // no level past the table
    MenuLevel* shown = LevelTable[levelNumber];
    if (shown && IsWindowVisible(shown->menuWindow))
        return 1;
    MenuItem* opener = ItemRecord(current);
    // a popup of the cascade that is not the current entry's is left as it is
    if (!opener || !opener->target || PopupOfEntry(current) != popup)
        return 0;

    MenuLevel* level = NewLevel();
    if (!level)
        return 0;
    level->menu = popup;
    level->folder = IdListCopy(opener->target);
    if (!level->folder) {
        FreeLevel(level);
        return 0;
    }
    level->folderFlags = opener->flags;
    level->levelNumber = levelNumber;
    level->parentPosition = parentPosition;
    level->session = MenuSession;
    SendMessageA(MenuOwnerWindow, BusyCursorMessage, 1, level->session);

    // the level that filled this popup before must never touch it again, and
    // the levels below it hang from entries that are going: whether or not
    // the refill succeeds, none of them is shown again
    if (shown && shown->menu == popup)
        AbortLevelsFrom(levelNumber);
    // the entries' popups belong to their records: the entries are only removed
    RemoveAllEntries(popup);
    if (!PopulateLevel(level)) {
        RemoveAllEntries(popup);
        return 0;
    }
    if (MenuLevel* replaced = LevelTable[levelNumber])
        replaced->abort = 1;
    LevelTable[levelNumber] = level;
    // the deeper levels hang below the replaced one and are shown no more
    AbortLevelsFrom(levelNumber + 1);
    return 0;
}

} // namespace

void TrackMenuSelection(WPARAM wParam, LPARAM lParam)
{
    HMENU menu = reinterpret_cast<HMENU>(lParam);
    if (!menu) {
        EndMenuSession();
        return;
    }
    DetachHiddenEmptyLevels();
    if (menu == RootLevel.menu) {
        CurrentItemId = 0;
        OwnMenuActive = IsTreelaceEntry(menu, LOWORD(wParam), (HIWORD(wParam) & MF_POPUP) != 0);
        if (!OwnMenuActive)
            return;
    } else if (IsCascadePopup(menu)) {
        OwnMenuActive = true;
    } else {
        // a menu bar, another of its popups, a submenu of the host's entries
        OwnMenuActive = false;
        CurrentItemId = 0;
        return;
    }
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (EntryState(menu, i) & MFS_HILITE) {
            CurrentItemId = EntryCommandId(menu, i, true, true);
            return;
        }
    }
}

LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Serving the menu, the procedure is the one kept at subclassing: a
    // window property is a server call under Wine, and the menu sends its
    // owner a size and a draw request per entry.
    bool serving = OwnerSubclassed && window == MenuOwnerWindow;
    WNDPROC original = serving ? OwnerOriginalProc : OriginalOwnerProc(window);
    if (message == WM_NCDESTROY)
        ForgetOwnerWindow(window);
    if (!serving) {
        // the menu ended while a later subclass kept this procedure in the
        // chain: it only passes on, and leaves once it is the current one again
        ReleaseOwnerWindow(window);
        return original ? CallWindowProcA(original, window, message, wParam, lParam)
                        : DefWindowProcA(window, message, wParam, lParam);
    }
    // A destroyed owner gets no more menu messages, the menu's end among
    // them: without this, the hooks would keep taking the thread's Enter keys.
    if (IsMenuEnd(message, wParam) || message == WM_NCDESTROY) {
        EndMenuSession();
        return CallWindowProcA(original, window, message, wParam, lParam);
    }
    if (message == OpenItemMessage) {
        OpenCommand();
        return 0;
    }
    if (message == ItemMenuMessage) {
        ShowCurrentItemMenu(wParam == ItemMenuAtEntry);
        return 0;
    }
    if (message == BusyCursorMessage) {
        ChangeBusyCount(wParam, lParam);
        return 0;
    }
    if (message == WorkerRequestMessage())
        return AnswerWorkerRequest(wParam, lParam);
    if (message == ExaminedMessage()) {
        TakeOverExamined();
        return 0;
    }
    if (message == WM_TIMER && wParam == TakeOverTimer) {
        TakeOverTick();
        return 0;
    }

    switch (message) {
    case WM_DRAWITEM:
        if (DrawEntry(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_MEASUREITEM:
        if (MeasureEntry(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)))
            return TRUE;
        break;
    case WM_INITMENUPOPUP:
        if (OwnMenuActive && IsCascadePopup(reinterpret_cast<HMENU>(wParam)))
            return InitCascadePopup(reinterpret_cast<HMENU>(wParam), LOWORD(lParam));
        break;
    case WM_MENUSELECT:
        TrackMenuSelection(wParam, lParam);
        break;
    case WM_ENTERIDLE:
        MenuWentIdle();
        if (OwnMenuActive)
            KeepWorkerReady();
        break;
    case WM_MENUCHAR: {
        LRESULT answer = 0;
        if (AnswerTypedCharacter(reinterpret_cast<HMENU>(lParam), wParam, answer))
            return answer;
        break;
    }
    }
    return CallWindowProcA(original, window, message, wParam, lParam);
}
