#include "item_description.h"
#include "bounded_text.h"
#include "idlist.h"
#include "shell_idlist.h"

#include <cstring>

namespace {

constexpr char UnavailableName[] = "(Name unavailable)";
// More than any code page needs for one character.
constexpr int CharacterBytesMax = 8;

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != FALSE; }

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

bool DisplayName(IShellFolder* folder, LPCITEMIDLIST list, char* text, DWORD nameKind)
{
    STRRET record = {};
    return folder->GetDisplayNameOf(list, nameKind, &record) == S_OK && StrRetToText(list, &record, text);
}

} // namespace

bool StrRetToText(LPCITEMIDLIST list, STRRET* record, char* text)
{
    text[0] = 0;
    switch (record->uType) {
    case STRRET_WSTR:
        if (!record->pOleStr)
            return false;
        WideToTextCut(record->pOleStr, text);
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

bool GetItemName(IShellFolder* folder, LPCITEMIDLIST list, char* text, DWORD nameKind)
{
    if (DisplayName(folder, list, text, nameKind))
        return true;
    if (nameKind == SHGDN_FORPARSING && DisplayName(folder, list, text, SHGDN_INFOLDER))
        return true;
    CopyTextCut(text, ItemNameSize, UnavailableName, sizeof UnavailableName, nullptr);
    return false;
}
