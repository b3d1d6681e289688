// Describing one shell item as a menu record: its name, the absolute list of
// what it stands for, its attributes and its small icons. `folder` is the
// folder that holds the item and `list` the item relative to it; with
// DesktopFolder an absolute list serves as the relative one.
#pragma once

#include "../base/menu_records.h"
#include <windows.h>
#include <shlobj.h>

class ShortcutReader;

// The folder object of `list` below `folder`; for the empty list, which names
// `folder` itself, `folder` with one more reference when it binds nothing.
// Null when `folder` is null or a non-empty list cannot be bound: no other
// folder stands in for it. The caller releases the result.
IShellFolder* BindToFolder(IShellFolder* folder, LPCITEMIDLIST list);

// The item's attributes of ItemAttributeMask, 0 when the folder refuses.
UINT32 ItemAttributes(IShellFolder* folder, LPCITEMIDLIST list);

// Fills `text` (ItemNameSize bytes) from a name record obtained for `list`,
// cut to the whole characters that fit; a wide string is freed. False, with
// `text` empty, for an unknown kind, a missing string or an offset outside
// `list`. With `lostWide`, a wide string that `text` does not give back whole
// (a character without ANSI form, or cut) is also copied into a block of the
// shell allocator that *lostWide receives; otherwise *lostWide is null.
bool StrRetToText(LPCITEMIDLIST list, STRRET* record, char* text, WCHAR** lostWide = nullptr);

// Fills `text` (ItemNameSize bytes) with the item's name of kind `nameKind`
// (SHGDN_ flags). A failed full parsing name is tried once more as the
// in-folder name; when nothing works `text` is "(Name unavailable)" and the
// result false. `lostWide` as for StrRetToText.
bool GetItemName(IShellFolder* folder, LPCITEMIDLIST list, char* text, DWORD nameKind,
                 WCHAR** lostWide = nullptr);

// The same name as wide text, cut to `size` units with the terminator; an
// ANSI answer of the shell is converted from the ANSI code page.
bool GetItemNameWide(IShellFolder* folder, LPCITEMIDLIST list, WCHAR* text, int size, DWORD nameKind);

// The absolute list stored in the shortcut file `list`, or null when the file
// cannot be read or holds none. The shortcut is not resolved. The caller frees
// the result with FreeShellBlock.
LPITEMIDLIST GetShortcutTarget(IShellFolder* folder, LPCITEMIDLIST list);

// Fills the record's name, target, link and flags and clears examined;
// submenu, icon and openIcon are left alone, and target, link and wideName
// are overwritten without being freed. On NT wideName keeps the wide name
// where `name` lost characters to the ANSI code page; it is null otherwise. `parentList` is the absolute list of
// `folder` (null when `list` is absolute already). A shortcut is followed to
// its target when IncludeShortcuts is on: target and flags are then the
// target's and `altName` (ItemNameSize bytes, may be null) receives the
// target's name, otherwise a copy of the item's name. A shortcut whose
// target's folder cannot be bound is not followed. False when no target
// list could be made. A caller describing many items on one thread may lend
// a `reader` for the shortcuts; the description is the same without it.
bool DescribeItem(DWORD nameKind, LPCITEMIDLIST parentList, LPCITEMIDLIST list, IShellFolder* folder,
                  MenuItem& item, char* altName, ShortcutReader* reader = nullptr);

// Frees what DescribeItem allocated for the record (target, link, wideName)
// without touching the rest of it.
void FreeDescription(MenuItem& item);

// Fills icon and openIcon from the system small image list for the absolute
// `list`; openIcon is the open-folder icon when `wantOpen`, else icon.
void GetItemIcons(LPCITEMIDLIST list, bool wantOpen, MenuItem& item);
