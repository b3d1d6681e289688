/*
 * Moves the menu's highlight to the next entry whose shown name starts with a typed character. The
 * character comes from the menu's own query or, for a space, from the highlighted entry's level;
 * both ways end in SelectTypedEntry, which folds it once, searches round from the highlight and
 * moves the selection. Only live levels are searched, so a popup still being filled or already
 * aborted is left alone.
 */
#include "typed_entry.h"
#include "shown_name.h"
#include "typed_entry_rules.h"
#include "worker_requests.h"
#include "../base/module_state.h"
#include "../base/system_function.h"

namespace {

// The menu window's own message that moves its selection, as MNC_SELECT
// does; menus that ignore MNC_SELECT move theirs by HiliteMenuItem instead.
constexpr UINT SelectMenuItemMessage = 0x01E5;   // MN_SELECTITEM

// A character as the ANSI code page writes it: one byte, or a lead and a
// trail byte.
struct AnsiCharacter {
    char bytes[2];
    int length;
};

// The lead byte sits in the high byte: 0x82A0 becomes 0x82, 0xA0 with length 2, while 0x0041
// becomes 0x41 with length 1.
AnsiCharacter TypedCharacter(WORD typed)
{
    if (typed > 0xFF)
        return { { char(HIBYTE(typed)), char(LOBYTE(typed)) }, 2 };
    return { { char(typed), 0 }, 1 };
}

MenuLevel* LevelShowing(HMENU popup)
{
    if (!popup)
        return nullptr;
    for (UINT32 k = 1; k < UINT32(LevelCount); ++k) {
        MenuLevel* level = LevelAt(k);
        if (LevelIsLive(level) && level->menu == popup)
            return level;
    }
    return nullptr;
}

int HighlightedPosition(HMENU menu)
{
    for (int position = 0, count = GetMenuItemCount(menu); position < count; ++position)
        if (EntryState(menu, UINT(position)) & MFS_HILITE)
            return position;
    return -1;
}

// Wide names are kept on NT only; Windows 95 need not fold wide text.
void FoldWide(WCHAR* text, int length)
{
    using CharUpperBuffWFunction = DWORD(WINAPI*)(LPWSTR, DWORD);
    static const CharUpperBuffWFunction fold = SystemFunction<CharUpperBuffWFunction>("user32.dll", "CharUpperBuffW");
    if (fold && length > 0)
        fold(text, DWORD(length));
}

class TypedMatch {
public:
    explicit TypedMatch(const AnsiCharacter& typed) : ansi(typed)
    {
        CharUpperBuffA(ansi.bytes, DWORD(ansi.length));
        // Converted from the character as typed, not from the folded copy, as wide text has its
        // own folding. A failed conversion leaves length 0, which matches no wide name.
        wideLength = MultiByteToWideChar(CP_ACP, 0, typed.bytes, typed.length, wide, 2);
        FoldWide(wide, wideLength);
    }

    bool StartsName(const MenuItem& record) const
    {
        if (!record.name[0] || record.icon == TitleEntryIcon)
            return false;   // the separator and "(Empty)"
        ShownName name = EntryShownName(record);
        if (name.wide) {
            if (wideLength <= 0 || name.length < wideLength)
                return false;
            // A copy, because folding writes in place and the record's name must stay as it is.
            WCHAR first[2] = { name.wide[0], wideLength > 1 ? name.wide[1] : L'\0' };
            FoldWide(first, wideLength);
            return first[0] == wide[0] && (wideLength < 2 || first[1] == wide[1]);
        }
        // The length of the name's first whole character: a typed single byte must not match the
        // lead byte of a double-byte one.
        int firstLength = int(CharNextA(name.ansi) - name.ansi);
        if (firstLength != ansi.length)
            return false;
        char first[2] = { name.ansi[0], firstLength > 1 ? name.ansi[1] : '\0' };
        CharUpperBuffA(first, DWORD(firstLength));
        return first[0] == ansi.bytes[0] && (firstLength < 2 || first[1] == ansi.bytes[1]);
    }

private:
    AnsiCharacter ansi;
    WCHAR wide[2] = {};
    int wideLength = 0;
};

// The position selected, or -1 when no entry matches.
int SelectTypedEntry(MenuLevel* level, const AnsiCharacter& typed)
{
    TypedMatch match(typed);
    // With 5 entries and position 3 highlighted, the order tried is 4, 0, 1, 2, 3.
    int next = NextTypedEntry(level->entryCount, HighlightedPosition(level->menu), [&](int position) {
        return match.StartsName(level->items[level->entries[position]]);
    });
    if (next >= 0) {
        HiliteMenuItem(MenuOwnerWindow, level->menu, UINT(next), MF_BYPOSITION | MF_HILITE);
        // Without a window yet, the highlight alone is moved.
        if (HWND window = level->menuWindow)
            SendMessageA(window, SelectMenuItemMessage, WPARAM(next), 0);
    }
    return next;
}

} // namespace

bool AnswerTypedCharacter(HMENU popup, WPARAM wParam, LRESULT& answer)
{
    MenuLevel* level = LevelShowing(popup);
    if (!level)
        return false;
    int selected = SelectTypedEntry(level, TypedCharacter(LOWORD(wParam)));
    answer = selected < 0 ? MAKELRESULT(0, MNC_IGNORE) : MAKELRESULT(selected, MNC_SELECT);
    return true;
}

bool TypeSpaceInCurrentPopup()
{
    if (CurrentItemId == 0)
        return false;
    MenuLevel* level = LevelAt(ItemLevel(CurrentItemId));
    if (!LevelIsLive(level))
        return false;
    // No answer goes back to the menu on this path, so the beep is made here. The space still
    // counts as dealt with.
    if (SelectTypedEntry(level, TypedCharacter(' ')) < 0)
        MessageBeep(0);
    return true;
}
