#include "item_description.h"
#include "bounded_text.h"
#include "shell_idlist.h"
#include "shortcut_reader.h"
#include "../base/module_state.h"
#include "../settings/settings.h"

namespace {

constexpr UINT SmallIconLookup = SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON;

// Points the record at the shortcut's target: the target's list and the
// attributes and name its own parent folder gives it. False, with the record
// and `target` left alone, when that folder cannot be bound (or its lists not
// made): no other folder may be asked about the target's identifier.
bool FollowShortcut(LPITEMIDLIST target, DWORD nameKind, MenuItem& item, char* altName, ShortcutReader& reader)
{
    LPITEMIDLIST parent = IdListCopy(target);
    LPITEMIDLIST last = parent ? IdListSplitLast(parent) : nullptr;
    IShellFolder* parentFolder = last ? reader.BindParent(parent) : nullptr;
    if (parentFolder) {
        item.target = target;
        item.flags = ItemAttributes(parentFolder, last);
        if (altName)
            GetItemName(parentFolder, last, altName, nameKind);
        parentFolder->Release();
    }
    FreeShellBlock(last);
    FreeShellBlock(parent);
    return parentFolder != nullptr;
}

// A failed lookup answers no image list: only real handles are stored, so
// that the icons drawn so far stay visible.
bool SmallIcon(LPCITEMIDLIST list, UINT lookup, int& icon)
{
    SHFILEINFOA info = {};
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA(reinterpret_cast<const char*>(list), 0, &info, sizeof info, lookup));
    if (!images)
        return false;
    SmallImageList = images;
    icon = info.iIcon;
    return true;
}

} // namespace

// Shells answer more bits than asked (Wine gives folders 0xF080017F); the
// extra ones would collide with HasSubmenu and ShowParentEntry.
UINT32 ItemAttributes(IShellFolder* folder, LPCITEMIDLIST list)
{
    SFGAOF attributes = ItemAttributeMask;
    if (!list || folder->GetAttributesOf(1, &list, &attributes) != S_OK)
        return 0;
    return attributes & ItemAttributeMask;
}

IShellFolder* BindToFolder(IShellFolder* folder, LPCITEMIDLIST list)
{
    if (!folder)
        return nullptr;
    IShellFolder* bound = nullptr;
    if (list)
        folder->BindToObject(list, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&bound));
    if (bound || !IdListIsEmpty(list))
        return bound;
    // the empty list names the folder itself
    folder->AddRef();
    return folder;
}

bool DescribeItem(DWORD nameKind, LPCITEMIDLIST parentList, LPCITEMIDLIST list, IShellFolder* folder,
                  MenuItem& item, char* altName, ShortcutReader* reader)
{
    item.wideName = nullptr;
    GetItemName(folder, list, item.name, nameKind, IsNT ? &item.wideName : nullptr);
    item.target = IdListConcat(parentList, list);
    item.flags = ItemAttributes(folder, list);
    item.examined = 0;
    item.link = nullptr;

    if (Settings().IncludeShortcuts && (item.flags & SFGAO_LINK) && item.target) {
        item.link = item.target;
        ShortcutReader ownReader;
        ShortcutReader& shortcuts = reader ? *reader : ownReader;
        if (LPITEMIDLIST shortcutTarget = shortcuts.Target(folder, list)) {
            if (FollowShortcut(shortcutTarget, nameKind, item, altName, shortcuts))
                return true;
            FreeShellBlock(shortcutTarget);
        }
        // an unreadable shortcut stands for itself, in two separate lists
        item.target = IdListCopy(item.link);
    }
    if (altName)
        CopyTextCut(altName, ItemNameSize, item.name, ItemNameSize, nullptr);
    return item.target != nullptr;
}

void FreeDescription(MenuItem& item)
{
    FreeShellBlock(item.target);
    FreeShellBlock(item.link);
    FreeShellBlock(item.wideName);
}

void GetItemIcons(LPCITEMIDLIST list, bool wantOpen, MenuItem& item)
{
    int icon = 0;
    bool found = SmallIcon(list, SmallIconLookup, icon);
    item.icon = icon;
    if (!wantOpen || !found || !SmallIcon(list, SmallIconLookup | SHGFI_OPENICON, icon))
        icon = item.icon;
    item.openIcon = icon;
}
