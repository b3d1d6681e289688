#include "examine_entries.h"
#include "population_rules.h"
#include "worker_requests.h"
#include "../base/module_state.h"
#include "../shell/folder_tests.h"
#include "../shell/item_description.h"
#include "../shell/shell_idlist.h"

namespace {

constexpr INT32 Examined = -1;

// How often the pass looks at the popup's place: each look is a server call
// under Wine, which the tests of one entry need not pay.
constexpr DWORD PlaceLookStepMs = 10;

// The entry under the pointer, asked of the menu thread only when the pointer,
// the highlight, the popup's window or its place changed since the last
// answer: each question is a round trip to the menu thread, and otherwise the
// answer stands. The pointer's moves are those the menu thread saw
// (PointerMoves); the place is looked at again a step after the last look, or
// at once when anything else changed. Before the popup's window is known (it
// is not drawn yet) no entry is under the pointer.
class PointerWatch {
public:
    explicit PointerWatch(MenuLevel* level) : level(level) {}

    int EntryUnder()
    {
        UINT32 current = CurrentItemId;
        HWND window = level->menuWindow;
        if (!window)
            return answer = NoMenuWindow;
        UINT32 moves = PointerMoves;
        DWORD now = GetTickCount();
        if (answered && moves == seenMoves && current == seenCurrent && window == seenWindow
            && now - lookedAt < PlaceLookStepMs)
            return answer;
        lookedAt = now;
        RECT place = {};
        bool placeKnown = GetWindowRect(window, &place) != FALSE;
        if (!answered || !placeKnown || moves != seenMoves || current != seenCurrent || window != seenWindow
            || !EqualRect(&place, &seenPlace)) {
            answer = AskEntryUnderCursor(level);
            answered = placeKnown;
            seenMoves = moves;
            seenCurrent = current;
            seenWindow = window;
            seenPlace = place;
        }
        return answer;
    }

private:
    MenuLevel* level;
    bool answered = false;
    DWORD lookedAt = 0;
    UINT32 seenMoves = 0;
    UINT32 seenCurrent = 0;
    HWND seenWindow = nullptr;
    RECT seenPlace = {};
    int answer = -1;
};

// Position to examine out of turn: the entry under the pointer, while the
// highlight is in this level.
int RestingPosition(MenuLevel* level, PointerWatch& pointer, const INT32* pending, int count)
{
    if (!pending || ItemLevel(CurrentItemId) != level->levelNumber)
        return -1;
    int under = pointer.EntryUnder();
    return under > 0 && under < count && pending[under] != Examined ? under : -1;
}

} // namespace

void DecideSubmenu(MenuItem& record, MenuLevel* level, IShellFolder* levelFolder)
{
    if (!LevelMayOpenSubmenus(level->levelNumber))
        return;
    // an entry the level's folder lists is asked of that folder by its own
    // identifier: the desktop would walk the whole list again for each test
    LPCITEMIDLIST child = levelFolder ? IdListChildOf(level->folder, record.target) : nullptr;
    IShellFolder* holder = child ? levelFolder : DesktopFolder;
    LPCITEMIDLIST relative = child ? child : record.target;
    if (DriveNotToBeRead(DriveTypeOf(record, holder, relative))) {
        record.flags |= HasSubmenu;
        return;
    }
    bool folder = (record.flags & SFGAO_FOLDER) != 0;
    // the other levels are the menu thread's to read
    if ((folder || record.link) && !IdListIsEmpty(record.target) &&
        ParentEntryWanted(record.target, level, AskFolderOnScreen))
        record.flags |= HasSubmenu | ShowParentEntry;
    if (folder && HasDisplayableChildren(relative, record.flags, level, holder))
        record.flags |= HasSubmenu;
}

UINT DriveTypeOfList(LPCITEMIDLIST list, IShellFolder* holder)
{
    char name[ItemNameSize];
    if (!holder || !GetItemName(holder, list, name, SHGDN_FORPARSING))
        return 0;
    return GetDriveTypeA(name);
}

bool DriveNotToBeRead(UINT driveType)
{
    return driveType == DRIVE_REMOVABLE || driveType == DRIVE_REMOTE;
}

UINT DriveTypeOf(const MenuItem& record, IShellFolder* holder, LPCITEMIDLIST relative)
{
    if (!(record.flags & SFGAO_FILESYSANCESTOR) || !record.target)
        return 0;
    return DriveTypeOfList(relative ? relative : record.target, relative ? holder : DesktopFolder);
}

bool ExamineEntries(MenuLevel* level)
{
    int count = level->entryCount;
    INT32* pending = static_cast<INT32*>(ShellAllocator->Alloc(sizeof(INT32) * (count ? count : 1)));
    for (int p = 0; pending && p < count; ++p)
        pending[p] = p;
    level->handedOver = static_cast<INT32*>(ShellAllocator->Alloc(sizeof(INT32) * (count ? count : 1)));
    bool finished = true;
    PointerWatch pointer(level);
    IShellFolder* levelFolder = BindToFolder(DesktopFolder, level->folder);
    for (int c = 0; c < count; ++c) {
        if (level->abort) {
            finished = false;
            break;
        }
        int position = pending ? pending[c] : c;
        if (position == Examined)
            continue;
        int resting = RestingPosition(level, pointer, pending, count);
        if (resting >= 0) {
            position = resting;
            pending[resting] = Examined;
            --c;   // position c is still to be examined
        }
        MenuItem& record = level->items[level->entries[position]];
        DecideSubmenu(record, level, levelFolder);
        if (ExaminedNeedsMenuThread(record, level))
            HandOverExamined(level, position, resting >= 0);
        else
            record.examined = 1;
    }
    FinishHandOver(level);
    if (levelFolder)
        levelFolder->Release();
    ShellAllocator->Free(pending);
    return finished;
}
