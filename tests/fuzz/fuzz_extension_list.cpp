// Fuzz target: the extension-list normalisation and the filter. The input's
// first part is the stored list (up to the buffer's 260 bytes, possibly
// unterminated), the rest a file name to judge.
#include "settings/item_filter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, '\n', size));
    size_t listBytes = split ? size_t(split - data) : size;
    if (listBytes > size_t(ExtensionListSize))
        listBytes = ExtensionListSize;

    // the buffer as the registry may leave it: filled, maybe without a terminator
    char list[ExtensionListSize];
    std::memset(list, 'x', sizeof list);
    std::memcpy(list, data, listBytes);
    if (listBytes < sizeof list)
        list[listBytes] = '\0';
    char matchList[MatchListSize];
    uint32_t allFiles = NormaliseExtensionList(list, matchList);

    size_t listLength = strnlen(list, sizeof list);
    size_t matchLength = strnlen(matchList, sizeof matchList);
    Check(listLength < sizeof list);
    Check(matchLength < sizeof matchList);
    Check(matchLength >= 2 && matchList[0] == ' ' && matchList[matchLength - 1] == ' ');
    Check(allFiles == 0 || allFiles == 1);
    Check((allFiles == 1) == (std::strchr(list, '*') != nullptr));

    // the rewritten form is canonical: normalising it again changes nothing
    char again[ExtensionListSize];
    char againMatch[MatchListSize];
    std::memcpy(again, list, listLength + 1);
    Check(NormaliseExtensionList(again, againMatch) == allFiles);
    Check(std::strcmp(again, list) == 0);
    Check(std::strcmp(againMatch, matchList) == 0);

    // the name: up to 259 bytes, terminated
    char name[260] = {};
    if (split) {
        size_t nameBytes = size - size_t(split - data) - 1;
        if (nameBytes > sizeof name - 1)
            nameBytes = sizeof name - 1;
        std::memcpy(name, split + 1, nameBytes);
    }
    SettingsRecord settings;
    settings.UseExtensions = 1;
    settings.AllFiles = allFiles;
    bool passes = ItemPassesFilter(name, FilterFileSystemAttribute, settings, matchList);
    if (allFiles)
        Check(passes);
    Check(ItemPassesFilter(name, 0, settings, matchList));
    settings.UseExtensions = 0;
    Check(!ItemPassesFilter(name, FilterFileSystemAttribute, settings, matchList));
    return 0;
}
