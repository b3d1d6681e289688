#include "item_filter.h"

#include <cstddef>
#include <cstring>

namespace {

// Characters a list holds before its terminator.
constexpr size_t ListCapacity = ExtensionListSize - 1;
// A space, an extension as long as a name, a space and the terminator.
constexpr size_t ProbeSize = 264;

// The kept characters of `list`, entries separated by single commas, none at
// either end. At most ListCapacity characters are read, so a list that fills
// its buffer without a terminator ends there.
void BuildCompactList(const char* list, char* compact)
{
    size_t length = 0;
    char lastKept = ',';   // nothing kept yet counts as a comma
    for (size_t i = 0; i < ListCapacity && list[i]; ++i) {
        char c = list[i];
        if (c == '*') {
            char next = i + 1 < ListCapacity ? list[i + 1] : '\0';
            if (next == '.' || lastKept != ',')
                continue;
        } else if (c == '.') {
            continue;
        } else if (c == ' ' || c == ';') {
            c = ',';
        }
        if (c == ',' && lastKept == ',')
            continue;
        compact[length++] = lastKept = c;
    }
    if (length && compact[length - 1] == ',')
        --length;
    compact[length] = '\0';
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

} // namespace

uint32_t NormaliseExtensionList(char* list, char* matchList)
{
    char compact[ExtensionListSize];
    BuildCompactList(list, compact);

    size_t listLength = 0;
    size_t matchLength = 0;
    matchList[matchLength++] = ' ';
    uint32_t allFiles = 0;
    int kept = 0;
    for (const char* entry = compact; *entry;) {
        size_t entryLength = std::strcspn(entry, ",");
        size_t listSeparator = kept ? 2 : 0;
        size_t matchSeparator = kept ? 1 : 0;
        // Entries that do not fit both buffers are left out, so the two agree.
        bool listRoom = listLength + listSeparator + entryLength + 1 <= size_t(ExtensionListSize);
        bool matchRoom = matchLength + matchSeparator + entryLength + 2 <= size_t(MatchListSize);
        if (!listRoom || !matchRoom)
            break;
        if (kept) {
            list[listLength++] = ',';
            list[listLength++] = ' ';
            matchList[matchLength++] = ' ';
        }
        std::memcpy(list + listLength, entry, entryLength);
        std::memcpy(matchList + matchLength, entry, entryLength);
        listLength += entryLength;
        matchLength += entryLength;
        if (*entry == '*')
            allFiles = 1;
        ++kept;
        entry += entryLength;
        if (*entry == ',')
            ++entry;
    }
    list[listLength] = '\0';
    matchList[matchLength++] = ' ';
    matchList[matchLength] = '\0';
    return allFiles;
}

FilterVerdict FilterByAttributes(uint32_t attributes, const SettingsRecord& settings)
{
    if (!(attributes & FilterFileSystemAttribute))
        return FilterVerdict::Passes;
    // before the folder rule: a shortcut to a folder is left out too
    if (!settings.IncludeShortcuts && (attributes & FilterLinkAttribute))
        return FilterVerdict::Fails;
    if (attributes & FilterFolderAttribute)
        return FilterVerdict::Passes;
    if (!settings.UseExtensions)
        return FilterVerdict::Fails;
    if (settings.AllFiles)
        return FilterVerdict::Passes;
    return FilterVerdict::NameNeeded;
}

bool ItemPassesFilter(const char* name, uint32_t attributes, const SettingsRecord& settings,
                      const char* matchList)
{
    FilterVerdict verdict = FilterByAttributes(attributes, settings);
    if (verdict != FilterVerdict::NameNeeded)
        return verdict == FilterVerdict::Passes;

    const char* dot = std::strrchr(name, '.');
    // An empty extension would match the two spaces of an empty list.
    if (!dot || !dot[1])
        return false;
    const char* extension = dot + 1;
    size_t length = std::strlen(extension);
    if (length > ProbeSize - 3)
        return false;   // longer than any entry the match list can hold

    char probe[ProbeSize];
    probe[0] = ' ';
    for (size_t i = 0; i < length; ++i)
        probe[1 + i] = LowerAscii(extension[i]);
    probe[1 + length] = ' ';
    probe[2 + length] = '\0';
    return std::strstr(matchList, probe) != nullptr;
}
