#include "item_description.h"

#include <objidl.h>

LPITEMIDLIST GetShortcutTarget(IShellFolder* folder, LPCITEMIDLIST list)
{
    char path[ItemNameSize];
    STRRET record = {};
    if (folder->GetDisplayNameOf(list, SHGDN_FORPARSING, &record) != S_OK || !StrRetToText(list, &record, path))
        return nullptr;

    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))) || !link)
        return nullptr;
    LPITEMIDLIST target = nullptr;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) && file) {
        WCHAR widePath[ItemNameSize];
        // never resolved: the stored list is used even when its target is gone
        if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, ItemNameSize) > 0
            && SUCCEEDED(file->Load(widePath, STGM_READ))
            && FAILED(link->GetIDList(&target)))
            target = nullptr;
        file->Release();
    }
    link->Release();
    return target;
}
