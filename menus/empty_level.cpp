/*
 * Scans the levels below the root and unhooks the popups of hidden empty ones. The handle is held
 * in two places, the parent's menu entry and either TreelacePopup or the entry's record, and both
 * are cleared together.
 */
#include "empty_level.h"
#include "menu_session.h"
#include "menu_window.h"
#include "worker_requests.h"
#include "../base/menu_item_info.h"

namespace {

void DetachEmptyLevel(MenuLevel* level)
{
    MenuLevel* parent = LevelAt(level->levelNumber - 1);
    if (!parent || level->itemCount != 0)
        return;
    MENUITEMINFOA info = ClassicMenuItemInfo(MIIM_SUBMENU | MIIM_DATA);
    if (!GetMenuItemInfoA(parent->menu, level->parentPosition, TRUE, &info) || info.hSubMenu != level->menu)
        return;   // the parent entry holds another popup by now
    // Only the submenu is written back; dwItemData stays in `info` for the record lookup below.
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = nullptr;
    SetMenuItemInfoA(parent->menu, level->parentPosition, TRUE, &info);
    if (parent == &RootLevel) {
        if (TreelacePopup == level->menu)
            TreelacePopup = nullptr;
    } else if (MenuItem* record = ItemRecord(OwnItemCommandId(UINT32(info.dwItemData)))) {
        HMENU held = level->menu;
        // The exchange clears the record only if it still holds this level's menu, so a different
        // popup stored meanwhile stays.
        record->submenu.compare_exchange_strong(held, nullptr);
    }
    // Destroying the parent menu no longer destroys this popup with it, so the level takes it
    // over; the flag also keeps later scans from detaching it again.
    level->ownsMenu = true;
    InvalidateArrow(parent->menuWindow, parent->menu, level->parentPosition);
}

} // namespace

bool PopupShown(HMENU popup)
{
    return WindowShowingMenu(popup) != nullptr;
}

void DetachHiddenEmptyLevels(HMENU opening)
{
    for (UINT32 k = 1; k < UINT32(LevelCount); ++k) {
        MenuLevel* level = LevelTable[k];
        if (level && level->detachWanted && !level->ownsMenu && level->menu != opening && LevelIsLive(level) &&
            !PopupShown(level->menu))
            DetachEmptyLevel(level);
    }
}
