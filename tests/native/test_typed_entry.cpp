#include "menus/typed_entry_rules.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// Each character of `matching` stands for an entry: 'x' for one the typed
// character selects.
int Next(const std::string& matching, int current)
{
    return NextTypedEntry(int(matching.size()), current, [&](int p) { return matching.at(size_t(p)) == 'x'; });
}

TEST(TypedEntry, MovesToTheNextMatchAfterTheHighlightAndWraps)
{
    struct Case { const char* matching; int current; int next; } cases[] = {
        { "x.x.x.", -1, 0 },    // nothing highlighted: from the top
        { "x.x.x.", 0, 2 },
        { "x.x.x.", 2, 4 },
        { "x.x.x.", 4, 0 },     // past the end, round to the first
        { "x.x.x.", 5, 0 },
        { "..x..", 2, 2 },      // the only match stays selected
        { "..x..", 3, 2 },
        { ".....", 1, -1 },     // no match
        { ".....", -1, -1 },
        { "x", 0, 0 },
        { "", -1, -1 },
        { "..x", 7, 2 },        // a highlight past the entries counts as none
    };
    for (const Case& c : cases)
        EXPECT_EQ(Next(c.matching, c.current), c.next) << c.matching << " from " << c.current;
}

TEST(TypedEntry, AsksEveryEntryAtMostOnce)
{
    int asked[5] = {};
    EXPECT_EQ(NextTypedEntry(5, 3, [&](int p) { ++asked[p]; return false; }), -1);
    for (int p = 0; p < 5; ++p)
        EXPECT_EQ(asked[p], 1) << "position " << p;
}

} // namespace
