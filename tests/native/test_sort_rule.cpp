/*
 * Pins down the rules that order and limit menu entries, using tables of inputs and expected
 * answers. FileSystemRuleSwaps is asked about a pair A, B standing in that order and returns true
 * when B has to come first; CompareNamesAscii shows how names rank. SortedNames joins the swap
 * rule with SortFirstPositions, so that three tests can check whole orders instead of pairs. The
 * PopulationRules tests check plain functions of numbers at and around their limits.
 */
#include "menus/population_rules.h"
#include "menus/sort_rule.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FileSystem = 0x40000000;
constexpr uint32_t Folder = 0x20000000;

TEST(SortRule, TheSixteenCasesOfTheKey)
{
    // v = A file-system << 3 | B file-system << 2 | A folder << 1 | B folder;
    // names "b" for A and "a" for B, so "compare names" swaps.
    enum { Keep, Swap, Names };
    // The row amounts to folders before files, then, within each kind, entries outside the file
    // system before those in it, then names. For v = 9, A is a file-system file and B a folder
    // outside the file system, so B moves up: Swap.
    const int expected[16] = { Names, Swap, Keep, Names, Keep, Swap, Keep, Keep,
                               Swap, Swap, Keep, Swap, Names, Swap, Keep, Names };
    for (int v = 0; v < 16; ++v) {
        uint32_t a = ((v & 8) ? FileSystem : 0) | ((v & 2) ? Folder : 0);
        uint32_t b = ((v & 4) ? FileSystem : 0) | ((v & 1) ? Folder : 0);
        // Each pair of flags is asked twice with the names exchanged. Keep and Swap must answer
        // the same both times, which shows that the names had no say; Names must answer true, then
        // false.
        bool swapsWhenBSortsFirst = FileSystemRuleSwaps(true, a, "b", b, "a");
        bool swapsWhenBSortsLast = FileSystemRuleSwaps(true, a, "a", b, "b");
        switch (expected[v]) {
        case Keep:
            EXPECT_FALSE(swapsWhenBSortsFirst) << "v = " << v;
            EXPECT_FALSE(swapsWhenBSortsLast) << "v = " << v;
            break;
        case Swap:
            EXPECT_TRUE(swapsWhenBSortsFirst) << "v = " << v;
            EXPECT_TRUE(swapsWhenBSortsLast) << "v = " << v;
            break;
        case Names:
            EXPECT_TRUE(swapsWhenBSortsFirst) << "v = " << v;
            EXPECT_FALSE(swapsWhenBSortsLast) << "v = " << v;
            break;
        }
    }
}

TEST(SortRule, FileSystemBitsCountOnlyOnTheDesktopLevel)
{
    // A: other folder, B: file-system folder. Desktop: keep (v = 7);
    // elsewhere both are "other" folders and the names decide.
    EXPECT_FALSE(FileSystemRuleSwaps(true, Folder, "b", FileSystem | Folder, "a"));
    EXPECT_TRUE(FileSystemRuleSwaps(false, Folder, "b", FileSystem | Folder, "a"));
    // A: file-system file, B: other file. Desktop: swap (v = 8); elsewhere names.
    EXPECT_TRUE(FileSystemRuleSwaps(true, FileSystem, "a", 0, "b"));
    EXPECT_FALSE(FileSystemRuleSwaps(false, FileSystem, "a", 0, "b"));
}

TEST(SortRule, NamesFoldOnlyAsciiLettersAndEqualNamesSwap)
{
    struct Case { const char* a; const char* b; int sign; } cases[] = {
        { "abc", "ABC", 0 },
        { "Zeta", "alpha", 1 },
        { "a_", "aZ", -1 },           // 'Z' folds to 'z' (0x7A), which sorts after '_' (0x5F)
        { "\xC4rger", "arger", 1 },   // 0xC4 is not folded and compares unsigned
        { "ab", "abc", -1 },
        { "", "", 0 },
    };
    for (auto& c : cases) {
        int result = CompareNamesAscii(c.a, c.b);
        int sign = (result > 0) - (result < 0);
        EXPECT_EQ(sign, c.sign) << c.a << " vs " << c.b << ": " << result;
    }
    // A tie counts as a swap, so the rule is not a strict ordering: asked either way round about
    // equal names, it says swap. std::sort, which needs a strict weak ordering, could not take it
    // as its comparer.
    EXPECT_TRUE(FileSystemRuleSwaps(false, 0, "Same", 0, "sAME")) << "equal names are swapped";
}

TEST(SortRule, WideNamesFoldOnlyAsciiLettersAndCompareByCodeUnit)
{
    // In UTF-16 the first surrogate pair is D83D DE00. Against FF5E its leading unit is the
    // smaller, so it sorts first although its code point 1F600 is the larger.
    struct Case { const char16_t* a; const char16_t* b; int sign; } cases[] = {
        { u"abc", u"ABC", 0 },
        { u"Zeta", u"alpha", 1 },
        { u"a_", u"aZ", -1 },
        { u"\u03A9", u"\u03C9", -1 },             // Greek capitals are not folded
        { u"\u0416x", u"\u0436X", -1 },           // nor are Cyrillic ones
        { u"\u00C4rger", u"arger", 1 },
        { u"\U0001F600", u"\U0001F601", -1 },      // the pairs differ in their low halves
        { u"\U0001F600", u"\uFF5E", -1 },          // surrogates sort below the units above them
        { u"\u6F22", u"\u6F22\u5B57", -1 },
        { u"", u"", 0 },
    };
    for (auto& c : cases) {
        int result = CompareNamesAscii(c.a, c.b);
        int sign = (result > 0) - (result < 0);
        EXPECT_EQ(sign, c.sign) << "case " << (&c - cases) << ": " << result;
    }
    // the same rule as for ANSI names wherever both can say the name
    const char* ansi[] = { "abc", "ABD", "Zeta", "a_", "aZ", "" };
    const char16_t* wide[] = { u"abc", u"ABD", u"Zeta", u"a_", u"aZ", u"" };
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(FileSystemRuleSwaps(false, 0, ansi[i], 0, ansi[j]),
                      FileSystemRuleSwaps(false, 0, wide[i], 0, wide[j])) << ansi[i] << " vs " << ansi[j];
    // By name alone this pair would swap, since 03C9 is above 03A9; the folder flag on A has to
    // win.
    EXPECT_FALSE(FileSystemRuleSwaps(false, Folder, u"\u03C9", 0, u"\u03A9"))
        << "folders stay before files whatever their names";
}

struct Named { uint32_t flags; std::string name; };

// Sorts indexes into `records` and leaves the records where they are. `limit` must not exceed the
// number of records, because the last loop reads order[i] without a check.
std::vector<std::string> SortedNames(const std::vector<Named>& records, bool desktop, int limit)
{
    std::vector<int32_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    bool finished = SortFirstPositions(order.data(), int(order.size()), limit,
        [&](int32_t b, int32_t a) {
            // The comparer receives b before a and answers whether b belongs ahead of a, while the
            // rule takes A first, so the arguments are turned round here.
            return FileSystemRuleSwaps(desktop, records[a].flags, records[a].name.c_str(), records[b].flags,
                                       records[b].name.c_str());
        },
        [] { return false; });
    EXPECT_TRUE(finished);
    std::vector<std::string> names;
    for (int i = 0; i < limit; ++i)
        names.push_back(records[order[i]].name);
    return names;
}

TEST(SortRule, DesktopAndFolderOrders)
{
    std::vector<Named> records = {
        { FileSystem, "notes.txt" }, { Folder, "Printers" }, { FileSystem | Folder, "projects" },
        { 0, "Recycler" }, { FileSystem | Folder, "Archive" }, { Folder, "My Computer" },
        { FileSystem, "autoexec.bat" },
    };
    EXPECT_EQ(SortedNames(records, true, 7),
              (std::vector<std::string>{ "My Computer", "Printers", "Archive", "projects", "Recycler",
                                         "autoexec.bat", "notes.txt" }));
    EXPECT_EQ(SortedNames(records, false, 7),
              (std::vector<std::string>{ "Archive", "My Computer", "Printers", "projects", "autoexec.bat",
                                         "notes.txt", "Recycler" }));
}

TEST(SortRule, CaseTwinsEndInReverseEnumerationOrder)
{
    // Record indexes 0, 1, 2 come out as 2, 1, 0, because equal names swap.
    std::vector<Named> records = { { 0, "readme" }, { 0, "README" }, { 0, "ReadMe" } };
    EXPECT_EQ(SortedNames(records, false, 3), (std::vector<std::string>{ "ReadMe", "README", "readme" }));
}

TEST(SortRule, OnlyTheFirstPositionsAreSettled)
{
    std::vector<Named> records;
    // The names are made in descending order, so f000 to f087 stand at indexes 599 down to 512,
    // past the limit. All 600 records have to be looked at to settle the first 512.
    for (int i = 0; i < 600; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "f%03d", 599 - i);
        records.push_back({ 0, name });
    }
    std::vector<std::string> first = SortedNames(records, false, MaxMenuEntries);
    ASSERT_EQ(first.size(), 512u);
    EXPECT_EQ(first.front(), "f000");
    EXPECT_EQ(first.back(), "f511");
}

// The abort callback turns true after the third comparison and the count must still be 3 at the
// end. Three comparisons cannot settle five elements, so the sort cannot have finished by itself
// first.
TEST(SortRule, AnAbortStopsTheSortBeforeTheNextComparison)
{
    int32_t order[5] = { 4, 3, 2, 1, 0 };
    int comparisons = 0;
    bool finished = SortFirstPositions(order, 5, 5,
        [&](int32_t b, int32_t a) { ++comparisons; return b < a; },
        [&] { return comparisons == 3; });
    EXPECT_FALSE(finished);
    EXPECT_EQ(comparisons, 3);
}

TEST(PopulationRules, RemovableDriveDelay)
{
    // The table fits steps of 10 ms for what is missing to 1000 ms, rounded up: 995 leaves 5 ms
    // and gives 1 step, 9 leaves 991 ms and gives 100.
    struct Case { int delay, steps; } cases[] = {
        { 400, 60 }, { 995, 1 }, { 1000, 0 }, { 4000, 0 }, { 0, 100 }, { 9, 100 }, { 10, 99 },
    };
    for (auto& c : cases)
        EXPECT_EQ(DriveDelaySteps(c.delay), c.steps) << "MenuShowDelay " << c.delay;
}

TEST(PopulationRules, ColumnsBeginEveryItemsPerColumnEntries)
{
    std::vector<int> breaks;
    for (int p = 0; p < 47; ++p)
        if (StartsColumn(p, 20))
            breaks.push_back(p);
    EXPECT_EQ(breaks, (std::vector<int>{ 20, 40 }));
    EXPECT_FALSE(StartsColumn(0, 20)) << "the first entry never breaks";
    EXPECT_FALSE(StartsColumn(5, 0)) << "no columns without a column height";
}

TEST(PopulationRules, RecordsBeyondAnItemCommandIdAreNotKept)
{
    // With 60 of 64 kept, the next child takes index 60 and leaves 61 to 63 free; with 61 kept
    // only two would stay. At a capacity of 65536 the same shortage reads Full instead of Grow.
    struct Case { uint32_t kept, capacity; RecordRoom room; } cases[] = {
        { 0, 64, RecordRoom::Enough },
        { 60, 64, RecordRoom::Enough },
        { 61, 64, RecordRoom::Grow },          // three records stay free for the added entries
        { 32765, 32768, RecordRoom::Grow },
        { 65532, 65536, RecordRoom::Enough },
        { 65533, 65536, RecordRoom::Full },    // the last index an ItemCommandId names is 65535
    };
    for (auto& c : cases)
        EXPECT_EQ(int(RoomForNextChild(c.kept, c.capacity)), int(c.room)) << c.kept << " of " << c.capacity;
}

TEST(PopulationRules, NoLevelPastTheTable)
{
    // The limit applies to the child: level 126 may still open level 127, the last one in the
    // table.
    EXPECT_TRUE(LevelMayOpenSubmenus(0));
    EXPECT_TRUE(LevelMayOpenSubmenus(126));
    EXPECT_FALSE(LevelMayOpenSubmenus(127)) << "level 128 has no table entry";
    EXPECT_FALSE(LevelMayOpenSubmenus(0xFFFF));
}

} // namespace
