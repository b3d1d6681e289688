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
    if (!level || level == &RootLevel)
        return false;
    // an entry's parent is most often the very list of its level, and the
    // shell's comparison binds folders to tell
    return IdListSameBytes(folder, level->folder) || SameIdList(folder, level->folder);
}

// Describes one child the way its entry would be described (shortcuts
// followed) and asks the filter about it; the description is freed again.
bool DescribedChildShown(IShellFolder* folder, LPCITEMIDLIST child)
{
    MenuItem described{};
    char altName[ItemNameSize];
    DescribeItem(SHGDN_INFOLDER, nullptr, child, folder, described, altName);
    FreeDescription(described);
    return ItemPassesFilter(altName, described.flags);
}

enum class ChildAnswer { Shown, NotShown, DescriptionNeeded };

// What a child of a file-system folder is, from its attributes alone: a
// followed shortcut takes its target's attributes and name, and some filters
// read the name.
ChildAnswer AnswerFromAttributes(IShellFolder* folder, LPCITEMIDLIST child)
{
    UINT32 attributes = ItemAttributes(folder, child);
    if (Settings().IncludeShortcuts && (attributes & SFGAO_LINK))
        return ChildAnswer::DescriptionNeeded;
    switch (FilterByAttributes(attributes)) {
    case FilterVerdict::Passes:
        return ChildAnswer::Shown;
    case FilterVerdict::Fails:
        return ChildAnswer::NotShown;
    default:
        return ChildAnswer::DescriptionNeeded;
    }
}

enum class Search { Found, NotFound, Aborted, DescriptionsNeeded };

// One enumeration of the folder's children, up to the first one shown. Without
// `describe` only what the attributes answer is taken, and the children that
// need their description are only counted.
Search SearchChildren(IShellFolder* folder, UINT32 folderFlags, const MenuLevel* level, bool describe)
{
    SHCONTF kinds = ChildKinds | (Settings().HiddenFolders ? SHCONTF_INCLUDEHIDDEN : 0);
    IEnumIDList* children = nullptr;
    folder->EnumObjects(nullptr, kinds, &children);
    if (!children)
        return Search::NotFound;
    Search result = Search::NotFound;
    LPITEMIDLIST child = nullptr;
    while (children->Next(1, &child, nullptr) == S_OK && child) {
        // outside the file system any child counts
        ChildAnswer answer = !(folderFlags & SFGAO_FILESYSTEM) ? ChildAnswer::Shown : AnswerFromAttributes(folder, child);
        if (answer == ChildAnswer::DescriptionNeeded && describe)
            answer = DescribedChildShown(folder, child) ? ChildAnswer::Shown : ChildAnswer::NotShown;
        FreeShellBlock(child);
        child = nullptr;
        if (Aborted(level)) {
            result = Search::Aborted;
            break;
        }
        if (answer == ChildAnswer::Shown) {
            result = Search::Found;
            break;
        }
        if (answer == ChildAnswer::DescriptionNeeded)
            result = Search::DescriptionsNeeded;
    }
    // a misbehaving enumerator may hand a list out with its failure
    FreeShellBlock(child);
    children->Release();
    return result;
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

bool HasDisplayableChildren(LPCITEMIDLIST list, UINT32 flags, MenuLevel* level, IShellFolder* holder)
{
    if (flags & HasSubmenu)
        return true;
    // without a target there is nothing to open (binding would give the desktop)
    if (!list)
        return false;
    IShellFolder* folder = BindToFolder(holder, list);
    if (!folder)
        return false;
    // subfolders and the files the filter answers by their attributes first:
    // names and shortcut files are read only when none of those is shown
    Search search = SearchChildren(folder, flags, level, false);
    if (search == Search::DescriptionsNeeded)
        search = SearchChildren(folder, flags, level, true);
    folder->Release();
    return search == Search::Found;
}
