#include "sort_rule.h"

namespace {

unsigned char FoldAscii(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

enum class Outcome { Keep, Swap, CompareNames };

// Indexed by the key (A file-system << 3 | B file-system << 2 | A folder << 1 | B folder).
constexpr Outcome RuleTable[16] = {
    Outcome::CompareNames, Outcome::Swap, Outcome::Keep, Outcome::CompareNames,
    Outcome::Keep, Outcome::Swap, Outcome::Keep, Outcome::Keep,
    Outcome::Swap, Outcome::Swap, Outcome::Keep, Outcome::Swap,
    Outcome::CompareNames, Outcome::Swap, Outcome::Keep, Outcome::CompareNames,
};

} // namespace

int CompareNamesAscii(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        int difference = FoldAscii(*x) - FoldAscii(*y);
        if (difference != 0 || *x == 0)
            return difference;
    }
}

bool FileSystemRuleSwaps(bool desktopLevel, uint32_t flagsA, const char* nameA, uint32_t flagsB,
                         const char* nameB)
{
    unsigned key = 0;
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
    return CompareNamesAscii(nameB, nameA) <= 0;
}
