/*
 * Decides whether two entries trade places: the folder bits and, on the desktop level, the
 * file-system bits form a table index, and the names are compared only where the table leaves the
 * pair undecided. One template serves ANSI and wide names, so both follow the same rule.
 */
#include "sort_rule.h"

namespace {

// Through unsigned char, since a signed char would put byte 0xE4 below the ASCII letters.
unsigned CodeUnit(char c) { return static_cast<unsigned char>(c); }
unsigned CodeUnit(char16_t c) { return c; }

template <class Char>
unsigned FoldAscii(Char c)
{
    unsigned unit = CodeUnit(c);
    return unit >= 'A' && unit <= 'Z' ? unit - 'A' + 'a' : unit;
}

enum class Outcome { Keep, Swap, CompareNames };

// Indexed by the key (A file-system << 3 | B file-system << 2 | A folder << 1 | B folder).
constexpr Outcome RuleTable[16] = {
    Outcome::CompareNames, Outcome::Swap, Outcome::Keep, Outcome::CompareNames,
    Outcome::Keep, Outcome::Swap, Outcome::Keep, Outcome::Keep,
    Outcome::Swap, Outcome::Swap, Outcome::Keep, Outcome::Swap,
    Outcome::CompareNames, Outcome::Swap, Outcome::Keep, Outcome::CompareNames,
};

template <class Char>
int CompareUnits(const Char* x, const Char* y)
{
    for (;; ++x, ++y) {
        int difference = int(FoldAscii(*x)) - int(FoldAscii(*y));
        // Testing x alone is enough: where y ends first, the difference is already nonzero.
        if (difference != 0 || *x == 0)
            return difference;
    }
}

template <class Char>
bool RuleSwaps(bool desktopLevel, uint32_t flagsA, const Char* nameA, uint32_t flagsB, const Char* nameB)
{
    unsigned key = 0;
    // Elsewhere the upper bits stay 0, leaving just the table's first row. On the desktop,
    // file-system folder A against folder B outside the file system gives 8 + 2 + 1 = 11: Swap.
    if (desktopLevel) {
        key |= (flagsA & FileSystemBit) ? 8 : 0;
        key |= (flagsB & FileSystemBit) ? 4 : 0;
    }
    key |= (flagsA & FolderBit) ? 2 : 0;
    key |= (flagsB & FolderBit) ? 1 : 0;
    switch (RuleTable[key]) {
    case Outcome::Swap:
        return true;
    case Outcome::Keep:
        return false;
    case Outcome::CompareNames:
        break;
    }
    return CompareUnits(nameB, nameA) <= 0;
}

} // namespace

int CompareNamesAscii(const char* a, const char* b) { return CompareUnits(a, b); }
int CompareNamesAscii(const char16_t* a, const char16_t* b) { return CompareUnits(a, b); }

bool FileSystemRuleSwaps(bool desktopLevel, uint32_t flagsA, const char* nameA, uint32_t flagsB,
                         const char* nameB)
{
    return RuleSwaps(desktopLevel, flagsA, nameA, flagsB, nameB);
}

bool FileSystemRuleSwaps(bool desktopLevel, uint32_t flagsA, const char16_t* nameA, uint32_t flagsB,
                         const char16_t* nameB)
{
    return RuleSwaps(desktopLevel, flagsA, nameA, flagsB, nameB);
}
