#include "counting_allocator.h"
#include "shell/idlist.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Builds a list from identifier sizes; each identifier's payload is its index.
std::vector<unsigned char> MakeList(std::initializer_list<int> sizes)
{
    std::vector<unsigned char> bytes;
    unsigned char tag = 1;
    for (int cb : sizes) {
        bytes.push_back(static_cast<unsigned char>(cb & 0xFF));
        bytes.push_back(static_cast<unsigned char>(cb >> 8));
        bytes.insert(bytes.end(), cb - 2, tag++);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::vector<unsigned char> Bytes(const void* list)
{
    const unsigned char* p = static_cast<const unsigned char*>(list);
    return std::vector<unsigned char>(p, p + IdListSize(list));
}

TEST(IdListSize, CountsIdentifiersAndTerminator)
{
    struct Case { std::vector<unsigned char> list; uint16_t size; } cases[] = {
        { MakeList({}), 2 },
        { MakeList({ 20 }), 22 },
        { MakeList({ 20, 14 }), 36 },
        { MakeList({ 3, 3, 3 }), 11 },
    };
    for (auto& c : cases)
        EXPECT_EQ(IdListSize(c.list.data()), c.size);
    EXPECT_EQ(IdListSize(nullptr), 0);
}

TEST(IdListSize, WrapsAtSixteenBits)
{
    // two identifiers of 40000 bytes: 80002 bytes, read in 16 bits
    std::vector<unsigned char> list = MakeList({ 40000, 40000 });
    EXPECT_EQ(IdListSize(list.data()), uint16_t(80002 % 65536));
}

TEST(IdListCopy, CopiesEveryByteIntoANewBlock)
{
    CountingAllocator allocator;
    std::vector<unsigned char> list = MakeList({ 20, 14 });
    void* copy = IdListCopy(allocator, list.data());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, list.data());
    EXPECT_EQ(Bytes(copy), list);
    EXPECT_EQ(allocator.live.size(), 1u);
    allocator.Free(copy);
    EXPECT_EQ(IdListCopy(allocator, nullptr), nullptr);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(IdListConcat, JoinsSecondOverFirstTerminator)
{
    CountingAllocator allocator;
    std::vector<unsigned char> folder = MakeList({ 20, 14 });
    std::vector<unsigned char> item = MakeList({ 9 });
    std::vector<unsigned char> empty = MakeList({});

    void* joined = IdListConcat(allocator, folder.data(), item.data());
    std::vector<unsigned char> expected(folder.begin(), folder.end() - 2);
    expected.insert(expected.end(), item.begin(), item.end());
    EXPECT_EQ(Bytes(joined), expected);
    EXPECT_EQ(IdListSize(joined), 36 + 9);

    struct Case { const void* first; const void* second; std::vector<unsigned char> result; } cases[] = {
        { empty.data(), item.data(), item },
        { item.data(), empty.data(), item },
        { nullptr, item.data(), item },
        { item.data(), nullptr, item },
    };
    for (auto& c : cases) {
        void* r = IdListConcat(allocator, c.first, c.second);
        EXPECT_EQ(Bytes(r), c.result);
        allocator.Free(r);
    }
    EXPECT_EQ(IdListConcat(allocator, nullptr, nullptr), nullptr);
    // the inputs are unchanged
    EXPECT_EQ(folder, MakeList({ 20, 14 }));
    allocator.Free(joined);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(IdListSplitLast, SplitsOffTheLastIdentifier)
{
    CountingAllocator allocator;
    std::vector<unsigned char> list = MakeList({ 20, 14 });
    void* last = IdListSplitLast(allocator, list.data());
    EXPECT_EQ(IdListSize(last), 16);
    EXPECT_EQ(static_cast<unsigned char*>(last)[2], 2);   // the second identifier's payload
    EXPECT_EQ(IdListSize(list.data()), 22);               // the input now names the parent
    allocator.Free(last);
}

TEST(IdListSplitLast, OneIdentifierLeavesTheEmptyList)
{
    CountingAllocator allocator;
    std::vector<unsigned char> list = MakeList({ 12 });
    std::vector<unsigned char> original = list;
    void* first = IdListSplitLast(allocator, list.data());
    EXPECT_EQ(Bytes(first), original);
    EXPECT_TRUE(IdListIsEmpty(list.data()));
    // a second split gives a new empty list and leaves the input empty
    void* second = IdListSplitLast(allocator, list.data());
    EXPECT_EQ(IdListSize(second), 2);
    EXPECT_NE(second, static_cast<void*>(list.data()));
    EXPECT_TRUE(IdListIsEmpty(list.data()));
    allocator.Free(first);
    allocator.Free(second);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(IdListSplitLast, NullAndAllocationFailureChangeNothing)
{
    CountingAllocator allocator;
    EXPECT_EQ(IdListSplitLast(allocator, nullptr), nullptr);
    std::vector<unsigned char> list = MakeList({ 20, 14 });
    allocator.failNext = true;
    EXPECT_EQ(IdListSplitLast(allocator, list.data()), nullptr);
    EXPECT_EQ(IdListSize(list.data()), 36);
}

} // namespace
