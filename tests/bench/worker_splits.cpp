/*
 * Runs the steps that fill a menu level one after another on the calling thread, each between its
 * own clock readings. MeasureWorkerSplits describes and filters the children into an array of
 * records, sorts index arrays over them in two ways, and passes the records and the order to the
 * helpers that insert, measure and examine the shown entries. The records keep their lists until
 * ClearRecord at the end, so the helpers have to run before it. Shared state such as DesktopFolder
 * and MenuFont must be set up beforehand.
 */
#include "worker_splits.h"
#include "bench_clock.h"
#include "menus/examine_entries.h"
#include "menus/owner_draw.h"
#include "menus/population_rules.h"
#include "menus/sort_ranks.h"
#include "menus/sort_rule.h"
#include "base/module_state.h"
#include "settings/settings.h"
#include "shell/folder_tests.h"
#include "shell/item_description.h"
#include "shell/shell_idlist.h"
#include "shell/shortcut_reader.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Room beyond the fixture's size, in case the folder gained entries.
constexpr int SpareRecords = 64;

// Gives null when the path cannot be parsed. The caller frees the list with FreeShellBlock.
LPITEMIDLIST ListOfPath(const std::string& path)
{
    std::wstring wide(path.begin(), path.end());
    LPITEMIDLIST list = nullptr;
    DesktopFolder->ParseDisplayName(nullptr, nullptr, &wide[0], nullptr, &list, nullptr);
    return list;
}

void InsertShown(const std::vector<INT32>& order, int shown, WorkerSplits& splits)
{
    // Created before the clock starts and destroyed after it stops, so only the insertions count.
    HMENU popup = CreatePopupMenu();
    double started = NowMs();
    for (int position = 0; position < shown; ++position) {
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_TYPE | MIIM_DATA;
        info.fType = MFT_OWNERDRAW | (StartsColumn(position, ItemsPerColumn) ? MFT_MENUBARBREAK : 0);
        // All entries share one id, which works because they are inserted by position; the item
        // data tells them apart.
        info.wID = FirstCommandId;
        // Carries the record's index, not the position: with order[0] equal to 7, the first entry
        // carries 7.
        info.dwItemData = MakeItemCommandId(1, UINT32(order[position]));
        InsertMenuItemA(popup, position, TRUE, &info);
    }
    splits.insert = NowMs() - started;
    DestroyMenu(popup);
}

// In a screen DC with the menu font, as the owner window's own.
void MeasureShown(MenuItem* records, const std::vector<INT32>& order, int shown, WorkerSplits& splits)
{
    // MeasureNames takes no DC as an argument, so the shared MenuDC is replaced for the call and
    // put back afterwards.
    HDC saved = MenuDC;
    MenuDC = GetDC(nullptr);
    HGDIOBJ font = SelectObject(MenuDC, MenuFont);
    double started = NowMs();
    MeasureNames(records, order.data(), shown);
    splits.measure = NowMs() - started;
    // The DC's former font goes back in before the DC is released, so MenuFont is no longer
    // selected there.
    SelectObject(MenuDC, font);
    ReleaseDC(nullptr, MenuDC);
    MenuDC = saved;
}

// Does each folder test first with the entry's full list and then, where possible, with its last
// part and the folder already bound. The results are dropped; only the times are kept.
void ExamineShown(LPCITEMIDLIST folderList, IShellFolder* folder, MenuItem* records, const std::vector<INT32>& order,
                  int shown, WorkerSplits& splits)
{
    for (int position = 0; position < shown; ++position) {
        const MenuItem& record = records[order[position]];
        double started = NowMs();
        DriveTypeOf(record);
        double typed = NowMs();
        LPITEMIDLIST parent = IdListCopy(record.target);
        // The split shortens `parent` in place and hands back the last part as a block of its own,
        // which is freed at once.
        FreeShellBlock(IdListSplitLast(parent));
        SameIdList(parent, folderList);
        FreeShellBlock(parent);
        double compared = NowMs();
        // For an entry that is no folder, the sum gains little more than the cost of reading the
        // clock.
        if (record.flags & SFGAO_FOLDER)
            HasDisplayableChildren(record.target, record.flags, nullptr);
        splits.driveType += typed - started;
        splits.parentTest += compared - typed;
        splits.childrenTest += NowMs() - compared;

        LPCITEMIDLIST child = IdListChildOf(folderList, record.target);
        // An entry whose target does not lie directly in this folder, such as a shortcut to
        // somewhere else, has no near form. The near sums can therefore cover fewer entries than
        // the others.
        if (!child)
            continue;
        started = NowMs();
        DriveTypeOf(record, folder, child);
        typed = NowMs();
        if (record.flags & SFGAO_FOLDER)
            HasDisplayableChildren(child, record.flags, nullptr, folder);
        splits.driveTypeNear += typed - started;
        splits.childrenTestNear += NowMs() - typed;
    }
}

// Repeats, with timers, the parts of following one shortcut.
void MeasureShortcutParts(IShellFolder* folder, LPCITEMIDLIST child, WorkerSplits& splits)
{
    double started = NowMs();
    LPITEMIDLIST target = GetShortcutTarget(folder, child);
    // Added before the test for null, so failed reads count in the time but not in `shortcuts`.
    splits.shortcutFile += NowMs() - started;
    if (!target)
        return;
    ++splits.shortcuts;
    LPITEMIDLIST parent = IdListCopy(target);
    // After this `parent` names the target's folder and `last` the item within it; both are
    // separate blocks and are freed separately.
    LPITEMIDLIST last = IdListSplitLast(parent);
    started = NowMs();
    IShellFolder* parentFolder = BindToFolder(DesktopFolder, parent);
    double bound = NowMs();
    char name[ItemNameSize];
    if (parentFolder && last)
        GetItemName(parentFolder, last, name, SHGDN_INFOLDER);
    splits.targetFolder += bound - started;
    splits.targetName += NowMs() - bound;
    if (parentFolder)
        parentFolder->Release();
    FreeShellBlock(last);
    FreeShellBlock(parent);
    FreeShellBlock(target);
}

} // namespace

bool MeasureWorkerSplits(const std::string& path, int expectedChildren, WorkerSplits& splits)
{
    splits = WorkerSplits();
    LPITEMIDLIST folderList = ListOfPath(path);
    if (!folderList)
        return false;
    IShellFolder* folder = BindToFolder(DesktopFolder, folderList);
    IEnumIDList* children = nullptr;
    DWORD include = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (Settings().HiddenFolders ? SHCONTF_INCLUDEHIDDEN : 0);
    // Rejected children take up no room: with 500 expected, reading goes on until 564 have been
    // accepted or the folder ends.
    int room = expectedChildren + SpareRecords;
    std::unique_ptr<MenuItem[]> records(new MenuItem[room]());
    int kept = 0;
    if (SUCCEEDED(folder->EnumObjects(nullptr, include, &children)) && children) {
        LPITEMIDLIST child = nullptr;
        ULONG fetched = 0;
        ShortcutReader shortcuts;   // as the population worker reads them
        // The room is tested first, so no child is fetched that the loop would then leave unfreed.
        while (kept < room && children->Next(1, &child, &fetched) == S_OK) {
            MenuItem& record = records[kept];
            char filterName[ItemNameSize] = "";
            double started = NowMs();
            DescribeItem(SHGDN_INFOLDER, folderList, child, folder, record, filterName, &shortcuts);
            double described = NowMs();
            bool accepted = ItemPassesFilter(filterName, record.flags);
            double filtered = NowMs();
            splits.describe += described - started;
            splits.filter += filtered - described;
            // Runs after both clock readings, so this repeated work does not add to the describe
            // or filter time.
            if (record.link)
                MeasureShortcutParts(folder, child, splits);
            FreeShellBlock(child);
            ++splits.children;
            if (!accepted) {
                // `kept` is not raised, so the next child is described into this same record,
                // which must first give up its lists.
                ClearRecord(record);
                continue;
            }
            started = NowMs();
            // A followed shortcut gets the icon of the shortcut itself, while the folder test goes
            // by the flags in the record.
            GetItemIcons(record.link ? record.link : record.target, (record.flags & SFGAO_FOLDER) != 0, record);
            splits.icons += NowMs() - started;
            ++kept;
        }
        children->Release();
    }
    splits.accepted = kept;

    std::vector<INT32> order(kept);
    for (int i = 0; i < kept; ++i)
        order[i] = i;
    int shown = kept < MaxMenuEntries ? kept : MaxMenuEntries;
    double started = NowMs();
    // The sort moves indices and leaves the records in place. The predicate receives b before a,
    // but the rule is asked with a's record first.
    SortFirstPositions(order.data(), kept, shown, [&](INT32 b, INT32 a) {
        return FileSystemRuleSwaps(false, records[a].flags, records[a].name, records[b].flags, records[b].name);
    }, [] { return false; });
    splits.sort = NowMs() - started;

    // `ranks` is indexed by record, not by position, so it stays valid while `ranked` is being
    // rearranged.
    std::vector<INT32> ranked(kept), scratch(kept);
    std::vector<UINT32> ranks(kept);
    for (int i = 0; i < kept; ++i)
        ranked[i] = i;
    started = NowMs();
    // The ranking lies inside the timer, so its cost weighs against the cheaper comparisons.
    FileSystemSortRanks(false, kept, [&](INT32 i) { return UINT32(records[i].flags); },
                        [&](INT32 i) { return records[i].name; }, scratch.data(), ranks.data());
    // Equal ranks answer true, as 4 and 4 would. A strict comparison could order ties differently
    // and set off the message below.
    SortFirstPositions(ranked.data(), kept, shown, [&](INT32 b, INT32 a) { return ranks[b] <= ranks[a]; },
                       [] { return false; });
    splits.rankedSort = NowMs() - started;
    // Compares all kept positions, not just the shown ones, so the two sorts must also leave the
    // tail alike. Both started from the same order.
    if (ranked != order)
        std::fprintf(stderr, "bench: the ranked sort of %s gave another order\n", path.c_str());
    InsertShown(order, shown, splits);
    MeasureShown(records.get(), order, shown, splits);
    ExamineShown(folderList, folder, records.get(), order, shown, splits);

    // The array's owner frees only the array, so the lists inside the records are released here
    // first.
    for (int i = 0; i < kept; ++i)
        ClearRecord(records[i]);
    folder->Release();
    FreeShellBlock(folderList);
    return true;
}
