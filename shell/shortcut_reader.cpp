#include "shortcut_reader.h"
#include "item_description.h"
#include "shell_idlist.h"
#include "../base/module_state.h"

#include <objidl.h>
#include <cstring>

namespace {

bool SameBytes(LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    uint16_t size = IdListSize(first);
    return first && second && size == IdListSize(second) && std::memcmp(first, second, size) == 0;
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
    char path[ItemNameSize];
    STRRET record = {};
    if (folder->GetDisplayNameOf(list, SHGDN_FORPARSING, &record) != S_OK || !StrRetToText(list, &record, path))
        return nullptr;
    if (!MakeLink())
        return nullptr;
    WCHAR widePath[ItemNameSize];
    LPITEMIDLIST target = nullptr;
    // Load replaces everything an earlier file left in the object; the stored
    // list is used as it is, even when its target is gone
    if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, ItemNameSize) > 0
        && SUCCEEDED(file->Load(widePath, STGM_READ))
        && FAILED(link->GetIDList(&target)))
        target = nullptr;
    return target;
}

IShellFolder* ShortcutReader::BindParent(LPCITEMIDLIST parent)
{
    if (bound && SameBytes(parent, boundList)) {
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
