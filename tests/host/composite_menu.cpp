/*
 * Merges the shell's verbs and the entries of the registered context menu handlers into one popup
 * menu, and later routes each command or menu message back to the object that supplied it. Every
 * part that answers gets the next run of command identifiers, and that run ties an entry to its
 * owner. Lookups walk the parts collected by the last fill, so a build has to come before them.
 * The interface pointers and class keys in the parts stay owned here until the parts are released.
 */
#include "composite_menu.h"
#include "ansi_text.h"
#include "handler_registry.h"
#include "menu_reading.h"

namespace {

bool RunningOnNT()
{
    // The high bit of GetVersion is clear on NT and set on the Windows 9x family.
    return (GetVersion() & 0x80000000) == 0;
}

bool IsSeparator(HMENU menu, int position)
{
    MENUITEMINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE;
    return GetMenuItemInfoA(menu, position, TRUE, &info) && (info.fType & MFT_SEPARATOR);
}

// Explorer tidies the merged menu: no separator first, last or twice in a row.
void TidySeparators(HMENU menu)
{
    // Starting as if a separator had come before makes a leading one count as a repeat. After a
    // deletion the position stays, because the next entry has moved into it.
    bool previousWasSeparator = true;
    for (int position = 0; position < GetMenuItemCount(menu);) {
        bool separator = IsSeparator(menu, position);
        if (separator && previousWasSeparator) {
            DeleteMenu(menu, position, MF_BYPOSITION);
            continue;
        }
        previousWasSeparator = separator;
        ++position;
    }
    // Runs are down to a single separator by now, so one deletion is enough at the end.
    int last = GetMenuItemCount(menu) - 1;
    if (last >= 0 && IsSeparator(menu, last))
        DeleteMenu(menu, last, MF_BYPOSITION);
}

// Identifier of the entry whose submenu is `popup`, searched below `menu`.
bool FindPopupEntry(HMENU menu, HMENU popup, UINT* id)
{
    // Depth first, so a popup at any depth is found through the entry that opens it directly, not
    // through an outer ancestor.
    for (int position = 0, count = GetMenuItemCount(menu); position < count; ++position) {
        HMENU submenu = GetSubMenu(menu, position);
        if (!submenu)
            continue;
        if (submenu == popup) {
            *id = MenuItemId(menu, position);
            return true;
        }
        if (FindPopupEntry(submenu, popup, id))
            return true;
    }
    return false;
}

template <typename Interface>
Interface* QueryOptional(IUnknown* object, REFIID iid)
{
    Interface* result = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void**>(&result))))
        result = nullptr;
    return result;
}

} // namespace

HRESULT CompositeContextMenu::Build(HWND owner, const ShellItem& item, UINT flags)
{
    Release();
    menu = CreatePopupMenu();
    if (!menu)
        return HRESULT_FROM_WIN32(GetLastError());
    Fill(owner, item, flags);
    return S_OK;
}

HRESULT CompositeContextMenu::Rebuild(HWND owner, const ShellItem& item, UINT flags)
{
    if (!menu)
        return Build(owner, item, flags);
    // The menu handle survives, so a menu bar that shows it as a popup stays valid. Deleting
    // position 0 until that fails empties the menu, submenus included.
    ReleaseParts();
    while (DeleteMenu(menu, 0, MF_BYPOSITION)) {
    }
    Fill(owner, item, flags);
    return S_OK;
}

void CompositeContextMenu::Fill(HWND owner, const ShellItem& item, UINT flags)
{
    nextId = FirstCommandId;
    // The shell's verbs go in first, because the handlers' place is found from the separator after
    // their first group. Tidying waits until every part has inserted at its index, since it shifts
    // positions.
    AddShellVerbs(owner, item, flags);
    AddHandlers(item, flags);
    TidySeparators(menu);
}

void CompositeContextMenu::AddShellVerbs(HWND owner, const ShellItem& item, UINT flags)
{
    LPCITEMIDLIST child = item.ChildList();
    Part part;
    part.name = ShellPartName;
    if (FAILED(item.Parent()->GetUIObjectOf(owner, 1, &child, IID_IContextMenu, nullptr,
                                            reinterpret_cast<void**>(&part.menu))))
        return;
    HRESULT ignored;
    // The result is dropped: without the shell's entries the menu is still filled with those of
    // the handlers.
    AddPart(part, 0, flags, &ignored);
}

// Handlers go after the shell's first group of verbs (open, explore, ...).
UINT CompositeContextMenu::HandlerInsertIndex() const
{
    // The search starts at 1, so a separator at the very top does not count as the end of a group.
    // Open, Explore, separator gives index 2; without a separator the handlers go at the end.
    int count = GetMenuItemCount(menu);
    for (int position = 1; position < count; ++position)
        if (IsSeparator(menu, position))
            return position;
    return count < 0 ? 0 : UINT(count);
}

void CompositeContextMenu::AddHandlers(const ShellItem& item, UINT flags)
{
    UINT index = HandlerInsertIndex();
    for (const RegisteredHandler& handler : RegisteredContextMenuHandlers(item.HandlerClasses())) {
        HandlerReport report;
        report.clsid = handler.clsidText;
        report.classKey = handler.classKey;
        IShellExtInit* init = nullptr;
        report.createResult = CoCreateInstance(handler.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                               reinterpret_cast<void**>(&init));
        if (SUCCEEDED(report.createResult)) {
            Part part;
            part.name = handler.clsidText;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, handler.classKey.c_str(), 0, KEY_READ, &part.classKey) != ERROR_SUCCESS)
                part.classKey = nullptr;
            // A handler has to learn its folder, selection and class key before it is asked for
            // entries, so the menu interface is queried only after this succeeds.
            report.initializeResult = init->Initialize(item.ParentList(), item.DataObject(), part.classKey);
            if (SUCCEEDED(report.initializeResult))
                part.menu = QueryOptional<IContextMenu>(init, IID_IContextMenu);
            // The menu interface holds a reference of its own, so this one can go whether or not
            // the query succeeded.
            init->Release();
            int before = GetMenuItemCount(menu);
            if (part.menu && AddPart(part, index, flags, &report.queryResult)) {
                report.firstId = part.firstId;
                report.idCount = part.idCount;
                report.hasMenu2 = part.menu2 != nullptr;
                report.hasMenu3 = part.menu3 != nullptr;
                // Moves on by the entries really inserted, not by the identifiers used, since
                // separators take a position too. Three entries inserted at index 2 put the next
                // handler at 5.
                index += UINT(GetMenuItemCount(menu) - before);
            } else if (part.classKey) {
                // No kept part owns the key here; for a kept part ReleaseParts closes it.
                RegCloseKey(part.classKey);
            }
        }
        // Failed handlers are reported too; steps that were not reached keep their E_FAIL default.
        reports.push_back(report);
    }
}

// Asks the part for its entries at `index`; keeps it when it succeeds, else releases it.
bool CompositeContextMenu::AddPart(Part& part, UINT index, UINT flags, HRESULT* queryResult)
{
    *queryResult = part.menu->QueryContextMenu(menu, index, nextId, LastCommandId, flags);
    if (FAILED(*queryResult)) {
        part.menu->Release();
        part.menu = nullptr;
        return false;
    }
    part.firstId = nextId;
    // On success the code is the highest offset used plus one. With nextId 10 and code 4 the part
    // owns 10 to 13, and the next part starts at 14.
    part.idCount = HRESULT_CODE(*queryResult);
    nextId += part.idCount;
    part.menu2 = QueryOptional<IContextMenu2>(part.menu, IID_IContextMenu2);
    part.menu3 = QueryOptional<IContextMenu3>(part.menu, IID_IContextMenu3);
    // The stored copy takes over the references and the class key; Part has no destructor, so the
    // caller's copy releases nothing.
    parts.push_back(part);
    return true;
}

void CompositeContextMenu::Release()
{
    if (menu)
        DestroyMenu(menu);
    menu = nullptr;
    ReleaseParts();
}

void CompositeContextMenu::ReleaseParts()
{
    for (Part& part : parts) {
        if (part.menu3)
            part.menu3->Release();
        if (part.menu2)
            part.menu2->Release();
        part.menu->Release();
        if (part.classKey)
            RegCloseKey(part.classKey);
    }
    parts.clear();
    reports.clear();
}

const CompositeContextMenu::Part* CompositeContextMenu::PartOfCommand(UINT id) const
{
    // Ranges follow one another without overlap, so at most one part matches. They start at 1, so
    // 0, meaning no command, has no owner.
    for (const Part& part : parts)
        if (part.Owns(id))
            return &part;
    return nullptr;
}

const CompositeContextMenu::Part* CompositeContextMenu::PartOfPopup(HMENU popup) const
{
    // The entry that opens the popup decides when its identifier lies in a part's range. Otherwise
    // the popup's direct entries are tried, for a submenu whose own entry carries no identifier
    // from the part's range.
    UINT id = 0;
    if (FindPopupEntry(menu, popup, &id))
        if (const Part* part = PartOfCommand(id))
            return part;
    for (int position = 0, count = GetMenuItemCount(popup); position < count; ++position)
        if (const Part* part = PartOfCommand(MenuItemId(popup, position)))
            return part;
    return nullptr;
}

std::string CompositeContextMenu::OwnerOf(UINT id) const
{
    const Part* part = PartOfCommand(id);
    return part ? part->name : std::string();
}

// On NT Explorer asks for the wide text first and falls back to the ANSI one.
std::wstring CompositeContextMenu::HelpText(UINT id) const
{
    const Part* part = PartOfCommand(id);
    if (!part)
        return {};
    // A handler knows its commands by their offset from the first identifier it was given: 12 in a
    // part that starts at 10 is offset 2.
    UINT offset = id - part->firstId;
    if (RunningOnNT()) {
        WCHAR wide[MAX_PATH] = {};
        HRESULT hr = part->menu->GetCommandString(offset, GCS_HELPTEXTW, nullptr, reinterpret_cast<LPSTR>(wide), MAX_PATH);
        // The terminator is forced in case the handler filled the whole buffer. A failed or empty
        // wide answer falls through to the ANSI request.
        wide[MAX_PATH - 1] = 0;
        if (SUCCEEDED(hr) && wide[0])
            return wide;
    }
    char ansi[MAX_PATH] = {};
    if (FAILED(part->menu->GetCommandString(offset, GCS_HELPTEXTA, nullptr, ansi, MAX_PATH)))
        return {};
    ansi[MAX_PATH - 1] = 0;
    return WideFromAnsi(ansi);
}

std::string CompositeContextMenu::Verb(UINT id) const
{
    const Part* part = PartOfCommand(id);
    if (!part)
        return {};
    char verb[MAX_PATH] = {};
    if (FAILED(part->menu->GetCommandString(id - part->firstId, GCS_VERBA, nullptr, verb, MAX_PATH)))
        return {};
    verb[MAX_PATH - 1] = 0;
    return verb;
}

HRESULT CompositeContextMenu::Invoke(HWND owner, UINT id, POINT point) const
{
    const Part* part = PartOfCommand(id);
    if (!part)
        return E_INVALIDARG;
    UINT offset = id - part->firstId;
    CMINVOKECOMMANDINFOEX info = {};
    info.cbSize = sizeof info;
    info.fMask = CMIC_MASK_PTINVOKE | (RunningOnNT() ? CMIC_MASK_UNICODE : 0);
    info.hwnd = owner;
    // A verb pointer with a zero high part is read as a command offset instead of a string.
    info.lpVerb = MAKEINTRESOURCEA(offset);
    info.lpVerbW = MAKEINTRESOURCEW(offset);
    info.nShow = SW_SHOWNORMAL;
    info.ptInvoke = point;
    return part->menu->InvokeCommand(reinterpret_cast<LPCMINVOKECOMMANDINFO>(&info));
}

bool CompositeContextMenu::ForwardMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) const
{
    const Part* part = nullptr;
    switch (message) {
    case WM_INITMENUPOPUP:
        // The top menu mixes entries of several parts, so its own opening is forwarded to none of
        // them.
        part = reinterpret_cast<HMENU>(wParam) == menu ? nullptr : PartOfPopup(reinterpret_cast<HMENU>(wParam));
        break;
    case WM_MEASUREITEM: {
        auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        part = measure->CtlType == ODT_MENU ? PartOfCommand(measure->itemID) : nullptr;
        break;
    }
    case WM_DRAWITEM: {
        auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
        part = draw->CtlType == ODT_MENU ? PartOfCommand(draw->itemID) : nullptr;
        break;
    }
    case WM_MENUCHAR:
        part = PartOfPopup(reinterpret_cast<HMENU>(lParam));
        break;
    default:
        return false;
    }
    if (!part)
        return false;
    *result = 0;
    if (part->menu3)
        return SUCCEEDED(part->menu3->HandleMenuMsg2(message, wParam, lParam, result));
    // WM_MENUCHAR needs an answer that HandleMenuMsg has no way to return, so a part with only
    // IContextMenu2 is not given it.
    if (part->menu2 && message != WM_MENUCHAR)
        return SUCCEEDED(part->menu2->HandleMenuMsg(message, wParam, lParam));
    return false;
}
