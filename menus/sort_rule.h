// The order of a file-system level's entries: folders before files, each group
// by name; on the desktop level the items outside the file system come first
// within each group. No platform types: unit-tested natively.
#pragma once

#include <cstdint>

// The attribute bits the rule reads (SFGAO_FILESYSTEM, SFGAO_FOLDER).
constexpr uint32_t FileSystemBit = 0x40000000;
constexpr uint32_t FolderBit = 0x20000000;

// Compares two names, folding only the ASCII letters A to Z onto a to z and
// comparing every other code unit by its unsigned value (<0, 0, >0 like
// strcmp): bytes of ANSI names, UTF-16 units of wide names (a character
// outside the basic plane compares by its surrogates).
int CompareNamesAscii(const char* a, const char* b);
int CompareNamesAscii(const char16_t* a, const char16_t* b);

// True when entry B (flagsB, nameB) goes before entry A on a level whose
// folder is in the file system. The file-system bits decide only on the
// desktop level; equal names count as "B first".
bool FileSystemRuleSwaps(bool desktopLevel, uint32_t flagsA, const char* nameA, uint32_t flagsB,
                         const char* nameB);
bool FileSystemRuleSwaps(bool desktopLevel, uint32_t flagsA, const char16_t* nameA, uint32_t flagsB,
                         const char16_t* nameB);

// Settles positions 0 .. limit - 1 of `order` (n record indexes) by selection
// sort with swapping: `before(b, a)` says record b goes before record a.
// `aborted()` is asked before each comparison; false when it stopped the sort.
template <class Before, class Aborted>
bool SortFirstPositions(int32_t* order, int n, int limit, Before before, Aborted aborted)
{
    for (int c = 0; c < limit; ++c) {
        for (int j = c + 1; j < n; ++j) {
            if (aborted())
                return false;
            if (before(order[j], order[c])) {
                int32_t kept = order[c];
                order[c] = order[j];
                order[j] = kept;
            }
        }
    }
    return true;
}
