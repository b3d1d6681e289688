#include "root_item.h"
#include "../base/module_state.h"
#include "../menus/examine_entries.h"
#include "../menus/menu_model.h"
#include "../menus/menu_session.h"
#include "../shell/folder_tests.h"
#include "../shell/item_description.h"
#include "../shell/shell_idlist.h"

namespace {

bool IsStartMenu(LPCITEMIDLIST absolute)
{
    LPITEMIDLIST startMenu = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_STARTMENU, &startMenu)) || !startMenu)
        return false;
    HRESULT result = DesktopFolder->CompareIDs(0, startMenu, absolute);
    FreeShellBlock(startMenu);
    return SUCCEEDED(result) && LOWORD(result) == 0;
}

// The previous menu's root lists: no worker reads the root records (each
// level keeps copies of its own), so they can go now.
void ResetRoot()
{
    AbortLevelsFrom(1);
    FreeShellBlock(RootLevel.folder);
    ClearRecord(RootItem);
    HMENU hostMenu = RootLevel.menu;
    ZeroMemory(&RootLevel, sizeof RootLevel);
    RootLevel.menu = hostMenu;
    RootLevel.items = &RootItem;
    RootLevel.itemCount = 1;
    RootLevel.done = 1;
    for (auto& entry : LevelTable)
        entry = nullptr;
    LevelTable[0] = &RootLevel;
}

void DecideRootSubmenu()
{
    if (!IdListIsEmpty(RootItem.target) && ParentEntryWanted(RootItem.target, &RootLevel, FolderOnScreen))
        RootItem.flags |= HasSubmenu | ShowParentEntry;
    if (!(RootItem.flags & SFGAO_FOLDER))
        return;
    // decided on the shell's own thread as its menu is built: a drive that
    // is not read for a level's entry is not read here either
    if (DriveNotToBeRead(DriveTypeOf(RootItem)) ||
        HasDisplayableChildren(RootItem.target, RootItem.flags, &RootLevel))
        RootItem.flags |= HasSubmenu;
}

} // namespace

void DescribeRoot(LPCITEMIDLIST folder, LPCITEMIDLIST item)
{
    ResetRoot();
    LPITEMIDLIST absolute = IdListConcat(folder, item);
    LPITEMIDLIST relative = nullptr;
    if (absolute && IsStartMenu(absolute)) {
        // the Start button: a cascade of the whole desktop
        LPITEMIDLIST desktop = nullptr;
        SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop);
        relative = IdListSplitLast(desktop);
        RootLevel.folder = IdListCopy(desktop);
        FreeShellBlock(desktop);
    } else {
        relative = IdListCopy(item);
        RootLevel.folder = IdListCopy(folder);
    }
    FreeShellBlock(absolute);

    if (relative && RootLevel.folder) {
        IShellFolder* parent = BindToFolder(DesktopFolder, RootLevel.folder);
        if (parent) {
            DescribeItem(SHGDN_INFOLDER, RootLevel.folder, relative, parent, RootItem, nullptr);
            parent->Release();
        }
    }
    FreeShellBlock(relative);
    if (RootItem.target)
        DecideRootSubmenu();
}
