#include "handler_object.h"
#include "../base/module_state.h"
#include "root_item.h"
#include "../menus/menu_model.h"
#include "../menus/menu_session.h"
#include "../settings/settings.h"
#include "../shell/cida_reader.h"
#include "../shell/item_description.h"
#include "../base/menu_item_info.h"

namespace {

constexpr char EntryText[] = "Treelace";
constexpr char OptionsHelpText[] = "Treelace options...";
// Low bits of uFlags; the entry is left out when only these two are among them.
constexpr UINT RequestKindBits = CMF_DEFAULTONLY | CMF_VERBSONLY | CMF_EXPLORE | CMF_NOVERBS;
constexpr UINT EntryWantedBits = CMF_VERBSONLY | CMF_EXPLORE;
constexpr UINT HelpTextBit = 0x1;   // set in GCS_HELPTEXTA and GCS_HELPTEXTW
// The host's identifier offset of the entry, the handler's one command.
constexpr UINT_PTR EntryCommandOffset = 0;

bool EntryWanted(UINT flags)
{
    UINT kind = flags & RequestKindBits;
    return kind == 0 || (kind & EntryWantedBits) != 0;
}

void InsertSeparator(HMENU menu, UINT position)
{
    InsertMenuA(menu, position, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
}

// Reads the clicked item out of the locked block; E_INVALIDARG for a block
// that does not hold what it claims.
HRESULT DescribeClickedItem(HGLOBAL memory)
{
    const void* block = GlobalLock(memory);
    if (!block)
        return E_INVALIDARG;
    CidaLists lists;
    HRESULT result = E_INVALIDARG;
    if (ReadCida(block, GlobalSize(memory), lists)) {
        const BYTE* bytes = static_cast<const BYTE*>(block);
        DescribeRoot(reinterpret_cast<LPCITEMIDLIST>(bytes + lists.folderOffset),
                     reinterpret_cast<LPCITEMIDLIST>(bytes + lists.itemOffset));
        result = S_OK;
    }
    GlobalUnlock(memory);
    return result;
}

// On NT help text goes out wide whatever was asked, as the NT shell reads it;
// an ANSI request still counts cchMax in bytes. The wide characters that fit
// the caller's buffer, the terminator included; 0 when a single byte is all
// there is, which then holds an empty text.
UINT WideHelpRoom(UINT type, LPSTR output, UINT cchMax)
{
    UINT room = (type & GCS_UNICODE) ? cchMax : cchMax / sizeof(WCHAR);
    if (room == 0 && cchMax > 0)
        output[0] = 0;
    return room;
}

// Writes `text` cut to fit the caller's buffer, always terminated.
void WriteHelpText(const char* text, UINT type, LPSTR output, UINT cchMax)
{
    if (!output || cchMax == 0)
        return;
    if (!IsNT) {
        lstrcpynA(output, text, int(cchMax));
        return;
    }
    UINT room = WideHelpRoom(type, output, cchMax);
    if (room == 0)
        return;
    WCHAR wide[ItemNameSize];
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, wide, ItemNameSize))
        wide[0] = 0;
    // copied by hand: on Windows 95 the wide string functions are stubs at best
    WCHAR* to = reinterpret_cast<LPWSTR>(output);
    UINT length = 0;
    while (length + 1 < room && wide[length]) {
        to[length] = wide[length];
        ++length;
    }
    to[length] = 0;
}

} // namespace

STDMETHODIMP ContextMenuHandler::Initialize(LPCITEMIDLIST, IDataObject* dataObject, HKEY)
{
    if (ItemMenuPending)
        return S_OK;   // the shell loaded us for an entry's own menu
    if (!dataObject)
        return E_INVALIDARG;
    dataObject->AddRef();
    FORMATETC format = { CLIPFORMAT(IdListFormat), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
    STGMEDIUM medium = {};
    HRESULT result = dataObject->GetData(&format, &medium);
    if (FAILED(result)) {
        dataObject->Release();
        return result;
    }
    IMalloc* allocator = nullptr;
    IShellFolder* desktop = nullptr;
    SHGetMalloc(&allocator);
    SHGetDesktopFolder(&desktop);
    if (!allocator || !desktop)
        result = E_OUTOFMEMORY;
    else if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal)
        result = E_INVALIDARG;
    else
        result = DescribeClickedItem(medium.hGlobal);
    ReleaseStgMedium(&medium);
    dataObject->Release();
    if (allocator)
        allocator->Release();
    if (desktop)
        desktop->Release();
    return result;
}

STDMETHODIMP ContextMenuHandler::QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast,
                                                  UINT flags)
{
    // the host's range is used up: any identifier would be another's
    if (ItemMenuPending || !EntryWanted(flags) || idCmdFirst > idCmdLast)
        return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0);

    CurrentItemId = 0;
    OwnMenuActive = false;
    BusyCursorCount = 0;
    FirstCommandId = UINT16(idCmdFirst & 0xFFFF);

    InsertSeparator(menu, indexMenu);
    bool withPopup = Settings().IncludeParent || (RootItem.flags & HasSubmenu);
    HMENU popup = withPopup ? NewPopup() : nullptr;
    MENUITEMINFOA entry = ClassicMenuItemInfo(MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_DATA);
    entry.fType = MFT_STRING;
    entry.wID = idCmdFirst;
    entry.hSubMenu = popup;
    entry.hbmpUnchecked = EntryBitmap;
    entry.dwItemData = FirstCommandId;
    entry.dwTypeData = const_cast<char*>(EntryText);
    InsertMenuItemA(menu, indexMenu + 1, TRUE, &entry);
    InsertSeparator(menu, indexMenu + 2);

    BeginMenuSession(menu, popup);
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1);
}

// Clicks on the entry and in its cascade never come here (the owner window
// takes them). A verb given by name is some other handler's: the shell asks
// every handler in turn until one succeeds, so claiming it would lose it.
STDMETHODIMP ContextMenuHandler::InvokeCommand(LPCMINVOKECOMMANDINFO info)
{
    if (!info)
        return E_INVALIDARG;
    if (!IS_INTRESOURCE(info->lpVerb))
        return E_FAIL;
    if (info->cbSize >= sizeof(CMINVOKECOMMANDINFOEX) && (info->fMask & CMIC_MASK_UNICODE) &&
        !IS_INTRESOURCE(reinterpret_cast<const CMINVOKECOMMANDINFOEX*>(info)->lpVerbW))
        return E_FAIL;
    return LOWORD(reinterpret_cast<UINT_PTR>(info->lpVerb)) == EntryCommandOffset ? S_OK : E_INVALIDARG;
}

// Only help texts are given. The entry has no verb: a verb request fails
// rather than succeed with the caller's buffer left as it was.
STDMETHODIMP ContextMenuHandler::GetCommandString(UINT_PTR command, UINT type, UINT*, LPSTR name, UINT cchMax)
{
    if (type == GCS_VALIDATEA || type == GCS_VALIDATEW)
        return command == EntryCommandOffset ? S_OK : S_FALSE;
    if (!(type & HelpTextBit))
        return E_NOTIMPL;
    // the entry's own menu is up: what the host's menu highlights is not current
    if (ItemMenuPending)
        return E_FAIL;
    UINT32 current = CurrentItemId;
    if (ItemLevel(current) == 0) {
        WriteHelpText(OptionsHelpText, type, name, cchMax);
        return S_OK;
    }
    MenuItem* record = ItemRecord(current);
    if (!record || !record->target)
        return E_FAIL;
    if (IsNT) {
        // the wide parsing name: an ANSI one would lose the characters the code page lacks
        UINT room = name ? WideHelpRoom(type, name, cchMax) : 0;
        if (room > 0)
            GetItemNameWide(DesktopFolder, record->target, reinterpret_cast<LPWSTR>(name), int(room),
                            SHGDN_FORPARSING);
        return S_OK;
    }
    char text[ItemNameSize];
    GetItemName(DesktopFolder, record->target, text, SHGDN_FORPARSING);
    WriteHelpText(text, type, name, cchMax);
    return S_OK;
}
