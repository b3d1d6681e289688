#include "entry_text.h"
#include "entry_text_rules.h"
#include "shown_name.h"
#include "../base/module_state.h"
#include "../base/system_function.h"

#include <cstring>

namespace {

// Room for a name of ItemNameSize characters, every one an '&'.
constexpr size_t EntryTextSize = 2 * ItemNameSize;

using InsertMenuItemWFunction = BOOL(WINAPI*)(HMENU, UINT, BOOL, LPCMENUITEMINFOW);

// Wide names are kept on NT only; Windows 95 need not have the function.
bool InsertWithWideText(HMENU menu, UINT position, const MENUITEMINFOA& info, const WCHAR* name)
{
    static const InsertMenuItemWFunction insertWide =
        SystemFunction<InsertMenuItemWFunction>("user32.dll", "InsertMenuItemW");
    if (!insertWide)
        return false;
    WCHAR text[EntryTextSize];
    EntryTextOfName(name, text, EntryTextSize);
    MENUITEMINFOW wide;
    static_assert(sizeof wide == sizeof info, "the two forms differ only in the text's type");
    std::memcpy(&wide, &info, sizeof wide);
    wide.dwTypeData = text;
    return insertWide(menu, position, TRUE, &wide) != FALSE;
}

} // namespace

bool InsertEntryWithText(HMENU menu, UINT position, MENUITEMINFOA info, UINT type, const MenuItem& record)
{
    info.fType = type;
    ShownName name = EntryShownName(record);
    if (!OwnerDrawnTextKept || name.length == 0) {
        // the systems before keep no text for an owner-drawn entry and refuse
        // the masks that set one
        info.fMask |= MIIM_TYPE;
        return InsertMenuItemA(menu, position, TRUE, &info) != FALSE;
    }
    info.fMask |= MIIM_FTYPE | MIIM_STRING;
    if (name.wide && InsertWithWideText(menu, position, info, name.wide))
        return true;
    char text[EntryTextSize];
    EntryTextOfName(record.name, text, EntryTextSize);
    info.dwTypeData = text;
    return InsertMenuItemA(menu, position, TRUE, &info) != FALSE;
}
