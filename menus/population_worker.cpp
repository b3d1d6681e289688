#include "population.h"
#include "examine_entries.h"
#include "menu_resources.h"
#include "population_rules.h"
#include "sort_ranks.h"
#include "sort_rule.h"
#include "wide_sort_keys.h"
#include "worker_requests.h"
#include "../base/module_state.h"
#include "../base/pump_messages.h"
#include "../settings/settings.h"
#include "../shell/item_description.h"
#include "../shell/shortcut_reader.h"
#include "../shell/shell_idlist.h"

#include <cstring>

namespace {

constexpr DWORD DriveDelayStepMs = 10;
constexpr DWORD IdleStepMs = 100;
constexpr DWORD FailedWaitStepMs = 10;
constexpr char EmptyEntryName[] = "(Empty)";

// Wakes the supervisor: the level is sorted, done or failed.
void Settled(MenuLevel* level)
{
    if (level->settled)
        SetEvent(level->settled);
}

// One worker's view of its level. Every step answers false when the worker
// is to take the exit path (the level was aborted, or memory ran out).
class LevelFiller {
public:
    explicit LevelFiller(MenuLevel* level)
        : level(level), desktopLevel(IdListIsEmpty(level->folder)), flags(level->folderFlags)
    {
    }

    bool Fill()
    {
        if (!WaitForRemovableDrive())
            return false;
        bool listed = (flags & SFGAO_FOLDER) ? Enumerate() && Sort() && ShareSorted() && LookUpShownIcons()
                                             : PrepareWithoutChildren();
        if (!listed)
            return false;
        if (kept > UINT32(count))
            AddMoreEntry(kept - UINT32(count));
        if (flags & ShowParentEntry)
            AddEntries();
        return true;
    }

    void Publish()
    {
        level->entries = order;
        order = nullptr;
        level->entryCount = count;
        level->itemCount = int(kept);
        level->done = 1;
        Settled(level);
    }

    // Exit path: what the worker still holds, then the level itself.
    void Exit()
    {
        if (level->items && !level->done)
            level->itemCount = int(kept);   // an aborted population frees its records too
        if (!level->abort) {
            // the supervisor is still watching the level: it must see the
            // failure before the level goes
            level->failed = 1;
            Settled(level);
            while (!level->abort)
                WaitPumping(nullptr, FailedWaitStepMs);
        }
        // the supervisor may read the sorted order until it has let go
        ShellAllocator->Free(order);
        order = nullptr;
        FreeLevel(level);
    }

private:
    bool Aborted() const { return level->abort != 0; }

    bool WaitForRemovableDrive()
    {
        if (!(flags & SFGAO_FILESYSANCESTOR))
            return true;
        UINT type = DriveTypeOfList(level->folder);
        if (type != DRIVE_REMOVABLE && type != DRIVE_CDROM)
            return true;
        for (int step = DriveDelaySteps(Settings().MenuShowDelay); step > 0; --step) {
            if (Aborted())
                return false;
            WaitPumping(nullptr, DriveDelayStepMs);
        }
        return true;
    }

    bool PrepareWithoutChildren()
    {
        level->items = static_cast<MenuItem*>(ShellAllocator->Alloc(sizeof(MenuItem) * AddedEntryRecords));
        order = static_cast<INT32*>(ShellAllocator->Alloc(sizeof(INT32) * AddedEntryRecords));
        if (!level->items || !order)
            return false;
        ZeroMemory(level->items, sizeof(MenuItem) * AddedEntryRecords);
        capacity = AddedEntryRecords;
        return true;
    }

    bool Enumerate()
    {
        IShellFolder* folder = BindToFolder(DesktopFolder, level->folder);
        bool completed = folder && GrowItems(level, capacity) && EnumerateChildren(folder);
        if (folder)
            folder->Release();
        return completed;
    }

    bool EnumerateChildren(IShellFolder* folder)
    {
        DWORD include = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (Settings().HiddenFolders ? SHCONTF_INCLUDEHIDDEN : 0);
        IEnumIDList* children = nullptr;
        if (FAILED(folder->EnumObjects(nullptr, include, &children)) || !children)
            return !Aborted();
        bool completed = true;
        LPITEMIDLIST child = nullptr;
        ULONG fetched = 0;
        ShortcutReader shortcuts;
        while (children->Next(1, &child, &fetched) == S_OK) {
            MenuItem& record = level->items[kept];
            char filterName[ItemNameSize] = "";
            DescribeItem(SHGDN_INFOLDER, level->folder, child, folder, record, filterName, &shortcuts);
            FreeShellBlock(child);
            child = nullptr;
            if (desktopLevel || ItemPassesFilter(filterName, record.flags)) {
                ++kept;
            } else {
                ClearRecord(record);   // the slot is reused: its lists go first
            }
            RecordRoom room = RoomForNextChild(kept, capacity);
            if (room == RecordRoom::Grow && !GrowItems(level, capacity)) {
                completed = false;
                break;
            }
            if (Aborted()) {
                completed = false;
                break;
            }
            if (room == RecordRoom::Full)
                break;   // further children could not be named by an ItemCommandId
        }
        children->Release();
        return completed;
    }

    bool Before(INT32 b, INT32 a) const
    {
        const MenuItem& first = level->items[a];
        const MenuItem& second = level->items[b];
        if ((flags & SFGAO_FILESYSTEM) && IsNT) {
            ShownWideName firstName(first), secondName(second);
            return FileSystemRuleSwaps(desktopLevel, first.flags, firstName.Units(), second.flags,
                                       secondName.Units());
        }
        if (flags & SFGAO_FILESYSTEM)
            return FileSystemRuleSwaps(desktopLevel, first.flags, first.name, second.flags, second.name);
        HRESULT result = DesktopFolder->CompareIDs(0, second.target, first.target);
        return SHORT(LOWORD(result)) < 0;
    }

    bool Sort()
    {
        order = static_cast<INT32*>(ShellAllocator->Alloc(sizeof(INT32) * (kept + AddedEntryRecords)));
        if (!order)
            return false;
        for (UINT32 i = 0; i < kept; ++i)
            order[i] = INT32(i);
        int shown = kept < UINT32(MaxMenuEntries) ? int(kept) : MaxMenuEntries;
        bool sorted = (flags & SFGAO_FILESYSTEM) && kept > 0 ? SortByRanks(shown) : SortByRecords(shown);
        if (!sorted)
            return false;
        count = shown;
        return true;
    }

    // The ranks of the rule: on NT by the wide names the entries show, on
    // Windows 95/98 by the ANSI names. False without memory for the keys.
    bool RankRecords(INT32* scratch, UINT32* ranks)
    {
        const MenuItem* items = level->items;
        auto flagsOf = [items](INT32 i) { return UINT32(items[i].flags); };
        if (!IsNT) {
            FileSystemSortRanks(desktopLevel, int(kept), flagsOf, [items](INT32 i) { return items[i].name; },
                                scratch, ranks);
            return true;
        }
        WideSortKeys keys;
        if (!keys.Build(items, kept))
            return false;
        FileSystemSortRanks(desktopLevel, int(kept), flagsOf, [&keys](INT32 i) { return keys.Of(i); }, scratch,
                            ranks);
        return true;
    }

    // The same swaps as comparing the records, each comparison an integer one;
    // without room for the ranks the records are compared.
    bool SortByRanks(int shown)
    {
        UINT32* ranks = static_cast<UINT32*>(ShellAllocator->Alloc(sizeof(UINT32) * kept));
        INT32* scratch = static_cast<INT32*>(ShellAllocator->Alloc(sizeof(INT32) * kept));
        bool sorted;
        if (ranks && scratch && RankRecords(scratch, ranks)) {
            sorted = SortFirstPositions(order, int(kept), shown,
                                        [ranks](INT32 b, INT32 a) { return ranks[b] <= ranks[a]; },
                                        [this] { return Aborted(); });
        } else {
            sorted = SortByRecords(shown);
        }
        ShellAllocator->Free(ranks);
        ShellAllocator->Free(scratch);
        return sorted;
    }

    bool SortByRecords(int shown)
    {
        return SortFirstPositions(order, int(kept), shown, [this](INT32 b, INT32 a) { return Before(b, a); },
                                  [this] { return Aborted(); });
    }

    // The menu thread measures the shown entries' names while their icons
    // are looked up here.
    bool ShareSorted()
    {
        level->sortedOrder = order;
        level->sortedCount = count;
        Settled(level);
        return true;
    }

    // Only the entries that reach the menu are ever drawn: the icons of the
    // other records stay unread, so they are not looked up.
    bool LookUpShownIcons()
    {
        for (int position = 0; position < count; ++position) {
            if (Aborted())
                return false;
            MenuItem& record = level->items[order[position]];
            GetItemIcons(record.link ? record.link : record.target, (record.flags & SFGAO_FOLDER) != 0, record);
        }
        return true;
    }

    MenuItem& NextRecord()
    {
        MenuItem& record = level->items[kept];
        ZeroMemory(&record, sizeof record);
        order[count++] = INT32(kept++);
        return record;
    }

    // Says how many children the cap left out; choosing it opens the folder
    // itself. Without folder attributes it never gets a submenu of its own.
    void AddMoreEntry(UINT32 leftOut)
    {
        MenuItem& record = NextRecord();
        char format[ItemNameSize] = "";
        if (LoadStringA(ModuleInstance, MoreEntriesString, format, sizeof format) <= 0)
            std::strcpy(format, "%u");   // an entry without a name would be a separator
        wsprintfA(record.name, format, leftOut);
        record.target = IdListCopy(level->folder);
        if (record.target)
            GetItemIcons(record.target, true, record);
        record.examined = 1;
    }

    void AddEntries()
    {
        if (count == 0) {
            MenuItem& empty = NextRecord();
            std::strcpy(empty.name, EmptyEntryName);
            empty.icon = TitleEntryIcon;
        }
        NextRecord();   // the separator: a record without a name
        DescribeParent(NextRecord());
    }

    void DescribeParent(MenuItem& record)
    {
        LPITEMIDLIST parent = IdListCopy(level->folder);
        FreeShellBlock(IdListSplitLast(parent));
        LPITEMIDLIST grandparent = IdListCopy(parent);
        LPITEMIDLIST parentId = IdListSplitLast(grandparent);
        if (grandparent && parentId) {
            IShellFolder* folder = BindToFolder(DesktopFolder, grandparent);
            if (folder) {
                DescribeItem(SHGDN_FORPARSING, grandparent, parentId, folder, record, nullptr);
                folder->Release();
            }
        }
        FreeShellBlock(parent);
        FreeShellBlock(grandparent);
        FreeShellBlock(parentId);
        if (record.target)
            GetItemIcons(record.target, (record.flags & SFGAO_FOLDER) != 0, record);
        record.submenu = NewPopup();
        record.examined = 1;
    }

    MenuLevel* level;
    bool desktopLevel;
    UINT32 flags;
    UINT32 capacity = 0;
    UINT32 kept = 0;     // records that belong to the level
    int count = 0;       // entries the menu will show
    INT32* order = nullptr;
};

// The level stays open for as long as the user looks at it: the thread's
// windows, and the calls into its apartment, are answered meanwhile.
void Idle(MenuLevel* level)
{
    while (!level->abort)
        WaitPumping(nullptr, IdleStepMs);
}

} // namespace

DWORD WINAPI PopulationWorker(void* parameter)
{
    MenuLevel* level = static_cast<MenuLevel*>(parameter);
    CoInitialize(nullptr);
    HWND owner = MenuOwnerWindow;
    UINT32 session = level->session;
    bool postOnExit = true;
    LevelFiller filler(level);
    if (filler.Fill()) {
        filler.Publish();
        if (ExamineEntries(level)) {
            PostMessageA(owner, BusyCursorMessage, 0, session);
            postOnExit = false;
            if (level->itemCount == 0)
                AskDetachEmptyLevel(level);
            Idle(level);
        }
    }
    filler.Exit();
    CoUninitialize();
    if (postOnExit)
        PostMessageA(owner, BusyCursorMessage, 0, session);
    return 0;
}
