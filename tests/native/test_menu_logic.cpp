/*
 * Checks the arithmetic of menu entries: their height and offsets, the packing of level and index
 * into a command id, and the growth of a record array. The array grows through a pointer and a
 * capacity held by the caller, and a test allocator supplies the blocks, counts them and fails on
 * request.
 */
#include "counting_allocator.h"
#include "menus/entry_metrics.h"
#include "menus/grow_records.h"
#include "base/item_command_id.h"

#include <gtest/gtest.h>
#include <cstring>

namespace {

TEST(EntryMetrics, FollowsTheTallerOfTextAndIcon)
{
    // Height is the taller of text and icon plus 2, and each is centred by half of what remains.
    // Text 13 with icon 16 gives 18, then 768 / 18 = 42 entries, (18 - 13) / 2 = 2 and (18 - 16) /
    // 2 = 1. A screen lower than one entry gives 0 per column.
    struct Case { int text, icon, screen; EntryMetrics expected; } cases[] = {
        { 13, 16, 768, { 18, 42, 2, 1 } },    // the usual small font
        { 20, 16, 768, { 22, 34, 1, 3 } },    // large menu font: the icon is centred
        { 0, 0, 768, { 2, 384, 1, 1 } },      // never below 2, so the division is defined
        { 15, 15, 600, { 17, 35, 1, 1 } },
        { 16, 16, 1, { 18, 0, 1, 1 } },
    };
    for (auto& c : cases) {
        EntryMetrics m = ComputeEntryMetrics(c.text, c.icon, c.screen);
        EXPECT_EQ(m.itemHeight, c.expected.itemHeight) << c.text << "/" << c.icon;
        EXPECT_EQ(m.itemsPerColumn, c.expected.itemsPerColumn) << c.text << "/" << c.icon;
        EXPECT_EQ(m.textOffsetY, c.expected.textOffsetY) << c.text << "/" << c.icon;
        EXPECT_EQ(m.iconOffsetY, c.expected.iconOffsetY) << c.text << "/" << c.icon;
    }
}

TEST(ItemCommandId, PacksLevelAndIndex)
{
    EXPECT_EQ(MakeItemCommandId(1, 0), 0x10000u);
    EXPECT_EQ(MakeItemCommandId(127, 0xFFFF), 0x007FFFFFu);
    // The surplus bit of the index is dropped, not carried into the level, which would become 3.
    EXPECT_EQ(MakeItemCommandId(2, 0x12345), 0x22345u);   // both halves cut to 16 bits
    EXPECT_EQ(ItemLevel(0x0003002Au), 3u);
    EXPECT_EQ(ItemIndex(0x0003002Au), 0x2Au);
}

TEST(ItemCommandId, OwnOnlyTreatsHostValuesAsTheTreelaceEntry)
{
    // Values below 0x10000 have level 0. Own ids start at level 1, so these are all mapped to 0.
    for (uint32_t hostValue : { 0u, 1u, 0x7000u, 0xFFFFu })
        EXPECT_EQ(OwnItemCommandId(hostValue), 0u) << hostValue;
    EXPECT_EQ(OwnItemCommandId(0x10000u), 0x10000u);
    EXPECT_EQ(OwnItemCommandId(0x20005u), 0x20005u);
}

struct Record { char bytes[300]; };

TEST(GrowRecords, StartsAt64ThenDoublesKeepingRecords)
{
    CountingAllocator allocator;
    void* records = nullptr;
    uint32_t capacity = 0;
    ASSERT_TRUE(GrowRecordArray(allocator, &records, sizeof(Record), capacity));
    EXPECT_EQ(capacity, 64u);
    Record* first = static_cast<Record*>(records);
    for (int i = 0; i < 64; ++i)
        std::memset(first[i].bytes, i + 1, sizeof first[i].bytes);

    ASSERT_TRUE(GrowRecordArray(allocator, &records, sizeof(Record), capacity));
    EXPECT_EQ(capacity, 128u);
    Record* grown = static_cast<Record*>(records);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(grown[i].bytes[299], char(i + 1)) << i;
    // new records are zero-filled: nothing is read as a leftover handle
    for (int i = 64; i < 128; ++i)
        for (char b : grown[i].bytes)
            ASSERT_EQ(b, 0) << i;
    EXPECT_EQ(allocator.live.size(), 1u);   // the old array was freed
    allocator.Free(records);
}

TEST(GrowRecords, FailureLeavesTheArray)
{
    CountingAllocator allocator;
    void* records = nullptr;
    uint32_t capacity = 0;
    ASSERT_TRUE(GrowRecordArray(allocator, &records, sizeof(Record), capacity));
    void* before = records;
    allocator.failNext = true;
    EXPECT_FALSE(GrowRecordArray(allocator, &records, sizeof(Record), capacity));
    // Pointer and capacity change only on success, so the caller can go on using the old array and
    // must still free it.
    EXPECT_EQ(records, before);
    EXPECT_EQ(capacity, 64u);
    allocator.Free(records);
}

} // namespace
