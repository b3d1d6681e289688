/*
 * Checks that sorting by precomputed integer ranks gives the same result as comparing flags and
 * names by the rule each time. FileSystemSortRanks turns the records into ranks once; the tests
 * then hold the comparison of two ranks against FileSystemRuleSwaps for every pair, and run
 * SortFirstPositions both ways. Random records come from fixed seeds, so a failing case can be
 * repeated. Narrow and wide names are both covered.
 */
#include "menus/population_rules.h"
#include "menus/sort_ranks.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FileSystem = 0x40000000;
constexpr uint32_t Folder = 0x20000000;

struct Named {
    uint32_t flags;
    std::string name;
};

// Names from few letters, so that equal names, case twins and prefixes are
// common; a byte above 0x7F now and then, which is never folded.
std::vector<Named> RandomRecords(std::mt19937& random, int n)
{
    // The underscore lies between Z and a in ASCII, so its place among the letters depends on the
    // direction in which case is folded.
    static const char Letters[] = "aAbBzZ_\xC4";
    const uint32_t Kinds[] = { 0, Folder, FileSystem, FileSystem | Folder };
    std::vector<Named> records;
    for (int i = 0; i < n; ++i) {
        std::string name;
        // One to three letters. The - 1 keeps the string's own terminator out of the choice.
        for (int length = 1 + int(random() % 3); length > 0; --length)
            name += Letters[random() % (sizeof Letters - 1)];
        records.push_back({ Kinds[random() % 4], name });
    }
    return records;
}

std::vector<uint32_t> Ranks(const std::vector<Named>& records, bool desktop)
{
    // The caller supplies the working space and the result, one element for each record. With no
    // records both vectors are empty, and a count of 0 must touch neither.
    std::vector<int32_t> scratch(records.size());
    std::vector<uint32_t> ranks(records.size());
    // Flags and names are fetched by record index, so the same function serves other ways of
    // storing records.
    FileSystemSortRanks(desktop, int(records.size()), [&](int32_t i) { return records[i].flags; },
                        [&](int32_t i) { return records[i].name.c_str(); }, scratch.data(), ranks.data());
    return ranks;
}

TEST(SortRanks, RanksAnswerEveryPairLikeTheRule)
{
    // The remainder of the raw generator is used rather than a library distribution, whose results
    // may differ between standard libraries.
    std::mt19937 random(7);
    for (bool desktop : { false, true }) {
        std::vector<Named> records = RandomRecords(random, 60);
        std::vector<uint32_t> ranks = Ranks(records, desktop);
        for (size_t a = 0; a < records.size(); ++a) {
            // Both orders of a pair are tested, and each record against itself. There the ranks
            // are equal, so the rule has to answer true: an equal pair counts as a swap, and equal
            // records need equal ranks.
            for (size_t b = 0; b < records.size(); ++b) {
                bool rule = FileSystemRuleSwaps(desktop, records[a].flags, records[a].name.c_str(), records[b].flags,
                                                records[b].name.c_str());
                ASSERT_EQ(ranks[b] <= ranks[a], rule)
                    << (desktop ? "desktop" : "folder") << ": A \"" << records[a].name << "\" flags " << std::hex
                    << records[a].flags << " rank " << std::dec << ranks[a] << ", B \"" << records[b].name
                    << "\" flags " << std::hex << records[b].flags << " rank " << std::dec << ranks[b];
            }
        }
    }
}

TEST(SortRanks, TheSortMakesTheSameSwapsAsWithTheRecords)
{
    std::mt19937 random(11);
    // Covers no record, a single one, a full sort and a longer list with a limit on the positions
    // to settle.
    struct Case { int n; int limit; bool desktop; } cases[] = {
        { 0, 0, false }, { 1, 1, false }, { 40, 40, false }, { 40, 40, true }, { 700, MaxMenuEntries, false },
        { 700, MaxMenuEntries, true },
    };
    for (const Case& c : cases) {
        std::vector<Named> records = RandomRecords(random, c.n);
        std::vector<uint32_t> ranks = Ranks(records, c.desktop);
        std::vector<int32_t> byRecords(c.n), byRanks(c.n);
        // Both sorts must start from the same order: equal records are swapped too, so the outcome
        // depends on where they began.
        for (int i = 0; i < c.n; ++i)
            byRecords[i] = byRanks[i] = i;
        // The sort hands over b before a, while the rule takes a first. Exchanging them would
        // reverse the order and change how ties are treated.
        SortFirstPositions(byRecords.data(), c.n, c.limit, [&](int32_t b, int32_t a) {
            return FileSystemRuleSwaps(c.desktop, records[a].flags, records[a].name.c_str(), records[b].flags,
                                       records[b].name.c_str());
        }, [] { return false; });
        SortFirstPositions(byRanks.data(), c.n, c.limit, [&](int32_t b, int32_t a) { return ranks[b] <= ranks[a]; },
                           [] { return false; });
        // The whole order is compared, including what lies beyond the limit, so the two runs must
        // agree in the positions left unsettled as well.
        EXPECT_EQ(byRanks, byRecords) << c.n << " records, " << c.limit << " settled, desktop " << c.desktop;
    }
}

// Wide names from few characters: ASCII letters in both cases, a letter the
// ANSI code pages lack in both cases, a CJK character and two emoji whose
// surrogate pairs share their high half.
std::vector<std::u16string> RandomWideNames(std::mt19937& random, int n)
{
    // Whole strings are picked, so no pair is ever split. U+FF5E is larger than a surrogate unit
    // but smaller than the emoji's code points, so ordering by unit and ordering by code point
    // give different results.
    static const std::u16string Pieces[] = { u"a", u"A", u"z", u"_", u"\u03C9", u"\u03A9", u"\u6F22",
                                             u"\U0001F600", u"\U0001F601", u"\uFF5E" };
    std::vector<std::u16string> names;
    for (int i = 0; i < n; ++i) {
        std::u16string name;
        // Counts pieces, not units: three emoji make a name of six units.
        for (int length = 1 + int(random() % 3); length > 0; --length)
            name += Pieces[random() % (sizeof Pieces / sizeof Pieces[0])];
        names.push_back(name);
    }
    return names;
}

TEST(SortRanks, WideRanksAnswerEveryPairLikeTheRule)
{
    std::mt19937 random(13);
    const uint32_t Kinds[] = { 0, Folder, FileSystem, FileSystem | Folder };
    for (bool desktop : { false, true }) {
        std::vector<std::u16string> names = RandomWideNames(random, 60);
        // Flags are kept in an array of their own beside the names, and the same index must reach
        // both.
        std::vector<uint32_t> flags;
        for (size_t i = 0; i < names.size(); ++i)
            flags.push_back(Kinds[random() % 4]);
        std::vector<int32_t> scratch(names.size());
        std::vector<uint32_t> ranks(names.size());
        FileSystemSortRanks(desktop, int(names.size()), [&](int32_t i) { return flags[i]; },
                            [&](int32_t i) { return names[i].c_str(); }, scratch.data(), ranks.data());
        // As with narrow names, 60 * 60 = 3600 ordered pairs are checked for the desktop and again
        // for a folder.
        for (size_t a = 0; a < names.size(); ++a)
            for (size_t b = 0; b < names.size(); ++b)
                ASSERT_EQ(ranks[b] <= ranks[a],
                          FileSystemRuleSwaps(desktop, flags[a], names[a].c_str(), flags[b], names[b].c_str()))
                    << (desktop ? "desktop" : "folder") << ": records " << a << " and " << b;
    }
}

} // namespace
