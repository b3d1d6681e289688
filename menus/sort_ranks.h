// The file-system sort rule as one rank per record. The rule orders records
// by a key (the group: folders before files, on the desktop level the items
// outside the file system first within each; then the name, ASCII letters
// folded), and "B goes before A" holds exactly when key(B) <= key(A). Ranking
// the keys once lets the selection sort make the very same swaps while each
// of its up to 512 x n comparisons is an integer comparison.
// No platform types: unit-tested natively.
#pragma once

#include "sort_rule.h"

#include <algorithm>
#include <cstdint>

inline unsigned FileSystemSortGroup(bool desktopLevel, uint32_t flags)
{
    unsigned group = (flags & FolderBit) ? 0 : 2;
    if (desktopLevel && (flags & FileSystemBit))
        group += 1;
    return group;
}

// Fills ranks[0 .. n-1] so that ranks[b] <= ranks[a] exactly when
// FileSystemRuleSwaps(desktopLevel, flagsOf(a), nameOf(a), flagsOf(b), nameOf(b)).
// `scratch` has room for n values.
template <class FlagsOf, class NameOf>
void FileSystemSortRanks(bool desktopLevel, int n, FlagsOf flagsOf, NameOf nameOf, int32_t* scratch,
                         uint32_t* ranks)
{
    auto compare = [&](int32_t a, int32_t b) {
        unsigned groupA = FileSystemSortGroup(desktopLevel, flagsOf(a));
        unsigned groupB = FileSystemSortGroup(desktopLevel, flagsOf(b));
        if (groupA != groupB)
            return groupA < groupB ? -1 : 1;
        return CompareNamesAscii(nameOf(a), nameOf(b));
    };
    for (int i = 0; i < n; ++i)
        scratch[i] = i;
    std::sort(scratch, scratch + n, [&](int32_t a, int32_t b) { return compare(a, b) < 0; });
    uint32_t rank = 0;
    for (int i = 0; i < n; ++i) {
        if (i > 0 && compare(scratch[i - 1], scratch[i]) != 0)
            ++rank;
        ranks[scratch[i]] = rank;
    }
}
