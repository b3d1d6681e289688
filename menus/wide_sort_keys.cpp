/*
 * Gives sorting one wide text per record: a wide name is borrowed from its record, which must
 * therefore outlive the key, and an ANSI name is converted into storage the key object owns.
 */
#include "wide_sort_keys.h"
#include "../shell/shell_idlist.h"

#include <cstring>

namespace {

static_assert(sizeof(WCHAR) == sizeof(char16_t), "wide text is UTF-16");

// An ANSI name never needs more UTF-16 units than it has bytes.
int ToWide(const char* name, char16_t* text, int room)
{
    int units = MultiByteToWideChar(CP_ACP, 0, name, -1, reinterpret_cast<WCHAR*>(text), room);
    if (units <= 0) {
        // A name that cannot be converted sorts as empty; its one terminator still counts, so the
        // next key starts after it.
        text[0] = 0;
        units = 1;
    }
    return units;
}

} // namespace

ShownWideName::ShownWideName(const MenuItem& record) : text(record.wideName)
{
    if (!text) {
        ToWide(record.name, reinterpret_cast<char16_t*>(converted), ItemNameSize);
        text = converted;
    }
}

WideSortKeys::~WideSortKeys()
{
    FreeShellBlock(keys);
    FreeShellBlock(converted);
}

bool WideSortKeys::Build(const MenuItem* items, UINT32 count)
{
    size_t units = 0;
    // One unit per byte plus the terminator, enough for the second pass.
    for (UINT32 i = 0; i < count; ++i)
        if (!items[i].wideName)
            units += std::strlen(items[i].name) + 1;
    // At least one element is asked for, so that null means failure even for an empty level.
    keys = static_cast<const char16_t**>(ShellListAllocator().Alloc(sizeof *keys * (count ? count : 1)));
    converted = static_cast<char16_t*>(ShellListAllocator().Alloc(sizeof *converted * (units ? units : 1)));
    // Whichever block was obtained is left to the destructor.
    if (!keys || !converted)
        return false;
    char16_t* next = converted;
    for (UINT32 i = 0; i < count; ++i) {
        if (items[i].wideName) {
            keys[i] = reinterpret_cast<const char16_t*>(items[i].wideName);
            continue;
        }
        keys[i] = next;
        next += ToWide(items[i].name, next, int(std::strlen(items[i].name) + 1));
    }
    return true;
}
