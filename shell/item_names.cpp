#include "item_description.h"
#include "bounded_text.h"
#include "idlist.h"
#include "shell_idlist.h"

#include <cstring>

namespace {

constexpr char UnavailableName[] = "(Name unavailable)";
// More than any code page needs for one character.
constexpr int CharacterBytesMax = 8;

static_assert(sizeof(WCHAR) == sizeof(char16_t), "wide text is UTF-16");

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

char16_t* Units(WCHAR* text) { return reinterpret_cast<char16_t*>(text); }

// A name too long for the buffer makes the one-call conversion fail; it is
// then converted character by character, keeping those that fit whole.
void WideToTextCut(const WCHAR* wide, char* text)
{
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, text, ItemNameSize, nullptr, nullptr) > 0)
        return;
    int used = 0;
    for (const WCHAR* c = wide; *c;) {
        int units = IS_HIGH_SURROGATE(c[0]) && IS_LOW_SURROGATE(c[1]) ? 2 : 1;
        char piece[CharacterBytesMax];
        int bytes = WideCharToMultiByte(CP_ACP, 0, c, units, piece, sizeof piece, nullptr, nullptr);
        if (used + bytes >= ItemNameSize)
            break;
        std::memcpy(text + used, piece, bytes);
        used += bytes;
        c += units;
    }
    text[used] = 0;
}

// Whether `text`, read back in the ANSI code page, is `wide` again: false
// when a character had no ANSI form, was replaced by a look-alike, or was cut.
bool SurvivedAnsi(const WCHAR* wide, const char* text)
{
    WCHAR back[ItemNameSize];
    if (MultiByteToWideChar(CP_ACP, 0, text, -1, back, ItemNameSize) <= 0)
        return false;
    return std::memcmp(back, wide, (lstrlenW(back) + 1) * sizeof(WCHAR)) == 0;
}

// A block of the shell allocator just large enough for `wide`; null when
// there is no memory, which leaves the entry with its ANSI name.
WCHAR* WideCopy(const WCHAR* wide)
{
    size_t units = size_t(lstrlenW(wide)) + 1;
    WCHAR* copy = static_cast<WCHAR*>(ShellListAllocator().Alloc(units * sizeof(WCHAR)));
    if (copy)
        std::memcpy(copy, wide, units * sizeof(WCHAR));
    return copy;
}

// Asks for the name of kind `nameKind`, a failed full parsing name once more
// as the in-folder name, and hands each answer to `convert`.
template <class Convert>
bool ReadName(IShellFolder* folder, LPCITEMIDLIST list, DWORD nameKind, Convert convert)
{
    STRRET record = {};
    if (folder->GetDisplayNameOf(list, nameKind, &record) == S_OK && convert(&record))
        return true;
    if (nameKind != SHGDN_FORPARSING)
        return false;
    record = {};
    return folder->GetDisplayNameOf(list, SHGDN_INFOLDER, &record) == S_OK && convert(&record);
}

bool StrRetToWide(LPCITEMIDLIST list, STRRET* record, WCHAR* text, int size)
{
    if (record->uType == STRRET_WSTR && record->pOleStr) {
        CopyWideCut(Units(text), size_t(size), Units(record->pOleStr));
        FreeShellBlock(record->pOleStr);
        record->pOleStr = nullptr;
        return true;
    }
    char ansi[ItemNameSize];
    WCHAR wide[ItemNameSize];
    if (!StrRetToText(list, record, ansi) || MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, ItemNameSize) <= 0)
        return false;
    CopyWideCut(Units(text), size_t(size), Units(wide));
    return true;
}

} // namespace

bool StrRetToText(LPCITEMIDLIST list, STRRET* record, char* text, WCHAR** lostWide)
{
    text[0] = 0;
    if (lostWide)
        *lostWide = nullptr;
    switch (record->uType) {
    case STRRET_WSTR:
        if (!record->pOleStr)
            return false;
        WideToTextCut(record->pOleStr, text);
        if (lostWide && !SurvivedAnsi(record->pOleStr, text))
            *lostWide = WideCopy(record->pOleStr);
        FreeShellBlock(record->pOleStr);
        record->pOleStr = nullptr;
        return true;
    case STRRET_OFFSET: {
        // the string must lie inside the list it was given for
        size_t listBytes = IdListSize(list);
        if (!list || record->uOffset >= listBytes)
            return false;
        const char* name = reinterpret_cast<const char*>(list) + record->uOffset;
        CopyTextCut(text, ItemNameSize, name, listBytes - record->uOffset, IsAnsiLeadByte);
        return true;
    }
    case STRRET_CSTR:
        CopyTextCut(text, ItemNameSize, record->cStr, sizeof record->cStr, IsAnsiLeadByte);
        return true;
    default:
        return false;
    }
}

bool GetItemName(IShellFolder* folder, LPCITEMIDLIST list, char* text, DWORD nameKind, WCHAR** lostWide)
{
    if (ReadName(folder, list, nameKind, [&](STRRET* record) { return StrRetToText(list, record, text, lostWide); }))
        return true;
    CopyTextCut(text, ItemNameSize, UnavailableName, sizeof UnavailableName, nullptr);
    return false;
}

bool GetItemNameWide(IShellFolder* folder, LPCITEMIDLIST list, WCHAR* text, int size, DWORD nameKind)
{
    if (size <= 0)
        return false;
    if (ReadName(folder, list, nameKind, [&](STRRET* record) { return StrRetToWide(list, record, text, size); }))
        return true;
    WCHAR unavailable[sizeof UnavailableName];
    MultiByteToWideChar(CP_ACP, 0, UnavailableName, -1, unavailable, sizeof UnavailableName);
    CopyWideCut(Units(text), size_t(size), Units(unavailable));
    return false;
}
