#include "examine_entries.h"
#include "population_rules.h"
#include "worker_requests.h"
#include "../base/module_state.h"
#include "../shell/folder_tests.h"
#include "../shell/item_description.h"
#include "../shell/idlist.h"

namespace {

constexpr INT32 Examined = -1;

// Removable and network drives are never read to decide their submenus.
bool DriveNotToBeRead(UINT driveType)
{
    return driveType == DRIVE_REMOVABLE || driveType == DRIVE_REMOTE;
}

// Position to examine out of turn: the entry under the pointer, while the
// highlight is in this level.
int RestingPosition(MenuLevel* level, const INT32* pending, int count)
{
    if (!pending || ItemLevel(CurrentItemId) != level->levelNumber)
        return -1;
    int under = AskEntryUnderCursor(level);
    return under > 0 && under < count && pending[under] != Examined ? under : -1;
}

} // namespace

void DecideSubmenu(MenuItem& record, MenuLevel* level)
{
    if (!LevelMayOpenSubmenus(level->levelNumber))
        return;
    if (DriveNotToBeRead(DriveTypeOf(record))) {
        record.flags |= HasSubmenu;
        return;
    }
    bool folder = (record.flags & SFGAO_FOLDER) != 0;
    // the other levels are the menu thread's to read
    if ((folder || record.link) && !IdListIsEmpty(record.target) &&
        ParentEntryWanted(record.target, level, AskFolderOnScreen))
        record.flags |= HasSubmenu | ShowParentEntry;
    if (folder && HasDisplayableChildren(record.target, record.flags, level))
        record.flags |= HasSubmenu;
}

UINT DriveTypeOfList(LPCITEMIDLIST list)
{
    char name[ItemNameSize];
    if (!GetItemName(DesktopFolder, list, name, SHGDN_FORPARSING))
        return 0;
    return GetDriveTypeA(name);
}

UINT DriveTypeOf(const MenuItem& record)
{
    if (!(record.flags & SFGAO_FILESYSANCESTOR) || !record.target)
        return 0;
    return DriveTypeOfList(record.target);
}

bool ExamineEntries(MenuLevel* level)
{
    int count = level->entryCount;
    INT32* pending = static_cast<INT32*>(ShellAllocator->Alloc(sizeof(INT32) * (count ? count : 1)));
    for (int p = 0; pending && p < count; ++p)
        pending[p] = p;
    bool finished = true;
    for (int c = 0; c < count; ++c) {
        if (level->abort) {
            finished = false;
            break;
        }
        int position = pending ? pending[c] : c;
        if (position == Examined)
            continue;
        int resting = RestingPosition(level, pending, count);
        if (resting >= 0) {
            position = resting;
            pending[resting] = Examined;
            --c;   // position c is still to be examined
        }
        DecideSubmenu(level->items[level->entries[position]], level);
        AskApplyExamined(level, position);
    }
    ShellAllocator->Free(pending);
    return finished;
}
