#include "folder_tests.h"
#include "item_description.h"
#include "idlist.h"
#include "shell_idlist.h"
#include "../base/module_state.h"
#include "../settings/settings.h"

namespace {

constexpr SHCONTF ChildKinds = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;

bool Aborted(const MenuLevel* level) { return level && level->abort; }

// Whether `folder` is the one the entry's own level lists (the root level
// stands for the clicked item and lists nothing).
bool ListedByOwnLevel(LPCITEMIDLIST folder, const MenuLevel* level)
{
    return level && level != &RootLevel && SameIdList(folder, level->folder);
}

// Describes one child the way its entry would be described (shortcuts
// followed) and asks the filter about it; the description is freed again.
bool ChildShown(IShellFolder* folder, LPITEMIDLIST child, UINT32 folderFlags)
{
    MenuItem described{};
    char altName[ItemNameSize];
    DescribeItem(SHGDN_INFOLDER, nullptr, child, folder, described, altName);
    FreeDescription(described);
    // outside the file system every child counts
    return !(folderFlags & SFGAO_FILESYSTEM) || ItemPassesFilter(altName, described.flags);
}

} // namespace

bool SameIdList(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    if (!first || !second || !DesktopFolder)
        return false;
    HRESULT order = DesktopFolder->CompareIDs(0, first, second);
    return SUCCEEDED(order) && HRESULT_CODE(order) == 0;
}

bool FolderOnScreen(LPCITEMIDLIST folder, MenuLevel* level)
{
    // a deeper level than the table holds is never looked up
    UINT32 top = ItemLevel(CurrentItemId) + 1;
    if (top > LevelCount - 1)
        top = LevelCount - 1;
    for (UINT32 k = top; k >= 1; --k) {
        // the level is going away: no need to search further
        if (Aborted(level))
            return false;
        const MenuLevel* open = LevelTable[k];
        if (open && open->folder && SameIdList(open->folder, folder))
            return true;
    }
    return false;
}

bool ParentEntryWanted(LPCITEMIDLIST list, MenuLevel* level, OpenFolderTest onScreen)
{
    // the desktop has no parent to offer
    if (!Settings().IncludeParent || IdListIsEmpty(list))
        return false;
    LPITEMIDLIST parent = IdListCopy(list);
    if (!parent)
        return false;
    FreeShellBlock(IdListSplitLast(parent));
    bool wanted = !ListedByOwnLevel(parent, level) && !onScreen(parent, level);
    FreeShellBlock(parent);
    return wanted;
}

bool HasDisplayableChildren(LPCITEMIDLIST list, UINT32 flags, MenuLevel* level)
{
    if (flags & HasSubmenu)
        return true;
    // without a target there is nothing to open (binding would give the desktop)
    if (!list)
        return false;
    IShellFolder* folder = BindToFolder(DesktopFolder, list);
    if (!folder)
        return false;
    SHCONTF kinds = ChildKinds | (Settings().HiddenFolders ? SHCONTF_INCLUDEHIDDEN : 0);
    IEnumIDList* children = nullptr;
    folder->EnumObjects(nullptr, kinds, &children);
    bool found = false;
    if (children) {
        LPITEMIDLIST child = nullptr;
        while (!found && children->Next(1, &child, nullptr) == S_OK && child) {
            bool shown = ChildShown(folder, child, flags);
            FreeShellBlock(child);
            child = nullptr;
            if (Aborted(level))
                break;
            found = shown;
        }
        // a misbehaving enumerator may hand a list out with its failure
        FreeShellBlock(child);
        children->Release();
    }
    folder->Release();
    return found;
}
