/*
 * Tests ReadCida on blocks assembled byte by byte. CidaBuilder appends numbers and identifier
 * lists, and WellFormed uses it to make a valid block. The refusal test spoils one value of such a
 * block, or passes too short a size, and checks that the result stays untouched. Offsets count
 * from the start of the block, so a list's position in `bytes` is its offset.
 */
#include "shell/cida_reader.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

namespace {

// Builds a block: count, count + 1 offsets, then the lists one after another.
struct CidaBuilder {
    std::vector<uint8_t> bytes;

    void Word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
    }
    // Overwrites four bytes that must exist already: offsets are reserved as zeros and filled in
    // once their lists have been placed. Low byte first, like Word.
    void Put(size_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
    }
    // A list of identifiers of the given sizes (each at least 2), terminated.
    size_t List(std::vector<uint16_t> sizes)
    {
        size_t at = bytes.size();
        for (uint16_t cb : sizes) {
            bytes.push_back(uint8_t(cb));
            bytes.push_back(uint8_t(cb >> 8));
            // A size includes its own two bytes, so 6 is followed by four filler bytes, 0xA2 to
            // 0xA5.
            for (int i = 2; i < cb; ++i)
                bytes.push_back(uint8_t(0xA0 + i));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return at;
    }
};

CidaBuilder WellFormed(uint32_t count = 1)
{
    CidaBuilder b;
    b.Word(count);
    // One offset more than `count`, since the first belongs to the folder. For one item the table
    // ends at 12, the folder's list takes 6 + 4 + 2 bytes, the item's list starts at 24 and the
    // block is 34 bytes long.
    for (uint32_t i = 0; i <= count; ++i)
        b.Word(0);
    b.Put(4, uint32_t(b.List({ 6, 4 })));
    for (uint32_t i = 1; i <= count; ++i)
        b.Put(4 + 4 * i, uint32_t(b.List({ 8 })));
    return b;
}

TEST(CidaReader, FindsTheFolderAndTheFirstItem)
{
    for (uint32_t count : { 1u, 3u }) {
        CidaBuilder b = WellFormed(count);
        CidaLists lists = { 99, 99 };
        ASSERT_TRUE(ReadCida(b.bytes.data(), b.bytes.size(), lists)) << count << " items";
        // For three items the table ends at 20 and the first item's list starts at 32.
        size_t tableEnd = 4 + 4 * (count + 1);
        EXPECT_EQ(lists.folderOffset, tableEnd) << count << " items";
        EXPECT_EQ(lists.itemOffset, tableEnd + 6 + 4 + 2) << count << " items";
    }
}

TEST(CidaReader, TheDesktopIsAnEmptyList)
{
    CidaBuilder b;
    b.Word(1);
    b.Word(0);
    b.Word(0);
    b.Put(4, uint32_t(b.List({})));
    b.Put(8, uint32_t(b.List({})));
    CidaLists lists;
    EXPECT_TRUE(ReadCida(b.bytes.data(), b.bytes.size(), lists));
}

TEST(CidaReader, RefusesMalformedBlocksWithoutWritingTheResult)
{
    struct Case { const char* what; CidaBuilder block; size_t size; };
    std::vector<Case> cases;

    CidaBuilder zero = WellFormed();
    zero.Put(0, 0);
    cases.push_back({ "count 0", zero, zero.bytes.size() });

    CidaBuilder huge = WellFormed();
    // Adding one to this count in 32 bits wraps to 0, so a careless size check would see an empty
    // table.
    huge.Put(0, 0xFFFFFFFFu);
    cases.push_back({ "offset table past the block", huge, huge.bytes.size() });

    CidaBuilder folderPast = WellFormed();
    // An offset equal to the size leaves no room even for a terminator.
    folderPast.Put(4, uint32_t(folderPast.bytes.size()));
    cases.push_back({ "folder offset at the block's end", folderPast, folderPast.bytes.size() });

    CidaBuilder itemPast = WellFormed();
    itemPast.Put(8, 0x7FFFFFF0u);
    cases.push_back({ "item offset far past the block", itemPast, itemPast.bytes.size() });

    CidaBuilder cut = WellFormed();
    // The block itself is intact; the size passed leaves out the last byte, half of the item's
    // terminator.
    cases.push_back({ "item list's terminator cut off", cut, cut.bytes.size() - 1 });

    CidaBuilder oversized = WellFormed();
    // The block is 34 bytes long, so the two low bytes hold the whole offset.
    size_t item = oversized.bytes[8] | (oversized.bytes[9] << 8);
    oversized.bytes[item] = 0x40;   // claims 64 bytes where 8 are
    cases.push_back({ "identifier size past the block", oversized, oversized.bytes.size() });

    CidaBuilder sizeOne = WellFormed();
    size_t folder = sizeOne.bytes[4];
    // A size below 2 does not even cover the size field itself.
    sizeOne.bytes[folder] = 1;
    sizeOne.bytes[folder + 1] = 0;
    cases.push_back({ "identifier of size 1", sizeOne, sizeOne.bytes.size() });

    CidaBuilder tiny;
    tiny.Word(1);
    cases.push_back({ "only the count", tiny, tiny.bytes.size() });
    cases.push_back({ "shorter than the count", tiny, 3 });

    for (auto& c : cases) {
        // Values no test block would yield by chance, so any write to the result shows.
        CidaLists lists = { 123, 456 };
        EXPECT_FALSE(ReadCida(c.block.bytes.data(), c.size, lists)) << c.what;
        EXPECT_EQ(lists.folderOffset, 123u) << c.what;
        EXPECT_EQ(lists.itemOffset, 456u) << c.what;
    }
    CidaLists lists;
    EXPECT_FALSE(ReadCida(nullptr, 100, lists)) << "no block";
}

TEST(CidaReader, ListsOfSixtyFourKilobytesAreRefused)
{
    // the identifier-list operations size lists in 16 bits
    CidaBuilder b;
    b.Word(1);
    b.Word(0);
    b.Word(0);
    // Each identifier's size fits 16 bits, but together they make 65520 + 32 = 65552 bytes; a
    // 16-bit sum would wrap to 16. The block is otherwise well formed.
    b.Put(4, uint32_t(b.List({ 0xFFF0, 0x20 })));
    b.Put(8, uint32_t(b.List({ 4 })));
    CidaLists lists;
    EXPECT_FALSE(ReadCida(b.bytes.data(), b.bytes.size(), lists));
}

} // namespace
