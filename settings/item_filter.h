// The item filter: the canonical form of the user's extension list, the match
// list built from it, and the test that decides which entries a menu lists.
#pragma once

#include "settings_record.h"

#include <cstdint>

// The match list lies beside the record and has the list's capacity.
constexpr int MatchListSize = ExtensionListSize;

// Shell attribute bits the filter looks at (SFGAO_ values).
constexpr uint32_t FilterLinkAttribute = 0x00010000;
constexpr uint32_t FilterFolderAttribute = 0x20000000;
constexpr uint32_t FilterFileSystemAttribute = 0x40000000;

// Rewrites `list` (ExtensionListSize bytes) in place to "a, b, c" and fills
// `matchList` (MatchListSize bytes) with " a b c ". Returns 1 when an entry
// begins with an asterisk (every file passes), else 0. A list whose rewritten
// form or match list would not fit keeps only the entries for which both fit.
uint32_t NormaliseExtensionList(char* list, char* matchList);

// True when an entry with this name and these shell attributes is listed.
bool ItemPassesFilter(const char* name, uint32_t attributes, const SettingsRecord& settings,
                      const char* matchList);

// What the filter decides from the attributes alone: most entries need no
// name, and names are what costs to get.
enum class FilterVerdict { Passes, Fails, NameNeeded };
FilterVerdict FilterByAttributes(uint32_t attributes, const SettingsRecord& settings);
