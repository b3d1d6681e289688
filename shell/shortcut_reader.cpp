#include "shortcut_reader.h"
#include "item_description.h"
#include "shell_idlist.h"
#include "../base/module_state.h"

#include <objidl.h>

namespace {

// The shortcut file's full parsing name, wide as the shell gives it: turned
// into ANSI it would lose the characters outside the code page (and be cut
// at 259 bytes), and Load would find no such file. Shell-allocated; null
// when the name cannot be had.
LPWSTR ShortcutPath(IShellFolder* folder, LPCITEMIDLIST list)
{
    STRRET record = {};
    if (folder->GetDisplayNameOf(list, SHGDN_FORPARSING, &record) != S_OK)
        return nullptr;
    if (record.uType == STRRET_WSTR)
        return record.pOleStr;
    // the other kinds hold ANSI text already
    char text[ItemNameSize];
    if (!StrRetToText(list, &record, text))
        return nullptr;
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    auto* path = units > 0 ? static_cast<LPWSTR>(ShellListAllocator().Alloc(units * sizeof(WCHAR))) : nullptr;
    if (path && MultiByteToWideChar(CP_ACP, 0, text, -1, path, units) <= 0) {
        FreeShellBlock(path);
        path = nullptr;
    }
    return path;
}

} // namespace

ShortcutReader::~ShortcutReader()
{
    if (file)
        file->Release();
    if (link)
        link->Release();
    if (bound)
        bound->Release();
    FreeShellBlock(boundList);
}

bool ShortcutReader::MakeLink()
{
    if (file)
        return true;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))) || !link) {
        link = nullptr;
        return false;
    }
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) || !file) {
        file = nullptr;
        link->Release();
        link = nullptr;
        return false;
    }
    return true;
}

LPITEMIDLIST ShortcutReader::Target(IShellFolder* folder, LPCITEMIDLIST list)
{
    LPWSTR path = ShortcutPath(folder, list);
    if (!path)
        return nullptr;
    LPITEMIDLIST target = nullptr;
    // Load replaces everything an earlier file left in the object; the stored
    // list is used as it is, even when its target is gone
    if (MakeLink() && SUCCEEDED(file->Load(path, STGM_READ)) && FAILED(link->GetIDList(&target)))
        target = nullptr;
    FreeShellBlock(path);
    return target;
}

IShellFolder* ShortcutReader::BindParent(LPCITEMIDLIST parent)
{
    if (bound && IdListSameBytes(parent, boundList)) {
        bound->AddRef();
        return bound;
    }
    if (bound)
        bound->Release();
    bound = nullptr;
    FreeShellBlock(boundList);
    boundList = IdListCopy(parent);
    IShellFolder* folder = BindToFolder(DesktopFolder, parent);
    if (folder && boundList) {
        bound = folder;
        bound->AddRef();
    }
    return folder;
}
