/*
 * Tells the cascade's popups from the host's by comparing menu handles, first with the Treelace
 * popup, then with the menu and the shown entries' submenus of each live level.
 */
#include "cascade_popups.h"
#include "menu_session.h"
#include "worker_requests.h"
#include "../base/module_state.h"

namespace {

bool ShowsPopup(const MenuLevel* level, HMENU menu)
{
    if (level->menu == menu)
        return true;
    // only shown entries carry popups; the entry table is fixed once `done` is set
    for (int position = 0; position < level->entryCount; ++position)
        if (level->items[level->entries[position]].submenu == menu)
            return true;
    return false;
}

} // namespace

bool IsCascadePopup(HMENU menu)
{
    // An entry without a popup has a null submenu, so a null handle would otherwise match it.
    if (!menu)
        return false;
    if (menu == TreelacePopup)
        return true;
    // Level 0 is the host's own menu, so the search starts below it.
    for (UINT32 k = 1; k < UINT32(LevelCount); ++k) {
        MenuLevel* level = LevelTable[k];
        if (LevelIsLive(level) && ShowsPopup(level, menu))
            return true;
    }
    return false;
}

HMENU PopupOfEntry(UINT32 itemCommandId)
{
    if (itemCommandId == 0)
        return TreelacePopup;
    MenuItem* record = ItemRecord(itemCommandId);
    return record ? record->submenu.load() : nullptr;
}

bool IsTreelaceEntry(HMENU menu, UINT item, bool byPosition)
{
    return menu && menu == RootLevel.menu && EntryCommandId(menu, item, byPosition, false) == FirstCommandId;
}
