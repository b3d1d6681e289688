// Reading the targets of shortcut files one after the other, on one thread:
// one link object loads every file, and the folder of the last target stays
// bound, since a folder's shortcuts mostly point at their neighbours. The
// answers are those of a fresh link object and a fresh binding each time.
#pragma once

#include <windows.h>
#include <shlobj.h>

class ShortcutReader {
public:
    ShortcutReader() = default;
    // Releases what it holds: destroy it on the thread that used it, with COM
    // still initialised.
    ~ShortcutReader();
    ShortcutReader(const ShortcutReader&) = delete;
    ShortcutReader& operator=(const ShortcutReader&) = delete;

    // The absolute list stored in the shortcut file `list` below `folder`, or
    // null when the file cannot be read or holds none. Never resolved. The
    // caller frees the result with FreeShellBlock.
    LPITEMIDLIST Target(IShellFolder* folder, LPCITEMIDLIST list);
    // BindToFolder(DesktopFolder, parent): the caller releases the result.
    IShellFolder* BindParent(LPCITEMIDLIST parent);

private:
    bool MakeLink();

    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    LPITEMIDLIST boundList = nullptr;
    IShellFolder* bound = nullptr;
};
