/*
 * Tests shell identifier lists: runs of identifiers, each led by a 16-bit size that counts itself,
 * closed by a zero size. MakeList builds such lists as raw bytes, and Bytes reads a result back
 * through IdListSize, so the other tests lean on that function being right. Functions that make a
 * list take the allocator as a parameter; the tests free each block through it and look at its
 * live blocks to find leaks or unwanted allocations.
 */
#include "counting_allocator.h"
#include "shell/idlist.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Builds a list from identifier sizes; each identifier's payload is its index.
std::vector<unsigned char> MakeList(std::initializer_list<int> sizes)
{
    // Sizes must be at least 2, because the size field is part of the identifier and cb - 2
    // payload bytes follow it. MakeList({ 20, 14 }) is 20 + 14 + 2 = 36 bytes long, with the
    // second identifier at offset 20.
    std::vector<unsigned char> bytes;
    // Counting from 1 keeps payload bytes apart from the zero terminator in these short lists.
    unsigned char tag = 1;
    for (int cb : sizes) {
        // The size is stored low byte first.
        bytes.push_back(static_cast<unsigned char>(cb & 0xFF));
        bytes.push_back(static_cast<unsigned char>(cb >> 8));
        bytes.insert(bytes.end(), cb - 2, tag++);
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

// Null gives an empty vector, as its size is 0. A list whose size wraps would come back cut short,
// so this suits only lists below the 16-bit limit.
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
    // Null has size 0, while the empty list still has its two terminator bytes.
    EXPECT_EQ(IdListSize(nullptr), 0);
}

TEST(IdListSize, WrapsAtSixteenBits)
{
    // two identifiers of 40000 bytes: 80002 bytes, read in 16 bits
    std::vector<unsigned char> list = MakeList({ 40000, 40000 });
    // 80002 - 65536 leaves 14466, a size that looks plausible but ends inside the first
    // identifier.
    EXPECT_EQ(IdListSize(list.data()), uint16_t(80002 % 65536));
}

// Lists whose byte count passes what a 16-bit size can hold are never made:
// a copy by the wrapped size would be short and unterminated.
TEST(IdListSize, ListsPastSixteenBitsAreRefused)
{
    struct Case {
        const char* what;
        std::vector<unsigned char> first, second;
        bool join;          // IdListConcat(first, second), else IdListCopy(first)
        // The true length, not the wrapped one. A join counts one terminator, since the second
        // list overwrites the first one's: 40000 + 25533 + 2 = 65535.
        size_t bytes;       // the list it would make
    } cases[] = {
        { "copy at the limit", MakeList({ 65533 }), {}, false, 65535 },
        { "copy one byte past", MakeList({ 65534 }), {}, false, 65536 },
        { "copy of a wrapped list", MakeList({ 40000, 40000 }), {}, false, 80002 },
        { "join at the limit", MakeList({ 40000 }), MakeList({ 25533 }), true, 65535 },
        { "join one byte past", MakeList({ 40000 }), MakeList({ 25534 }), true, 65536 },
        { "join of two lists that fit", MakeList({ 40000 }), MakeList({ 30000 }), true, 70002 },
        { "join onto a wrapped list", MakeList({ 40000, 40000 }), MakeList({ 4 }), true, 80006 },
    };
    // The wrapped lists are the telling cases: 14466 bytes, as IdListSize reports them, would pass
    // a check against the limit, so the refusal has to rest on the unwrapped length.
    for (auto& c : cases) {
        CountingAllocator allocator;
        void* made = c.join ? IdListConcat(allocator, c.first.data(), c.second.data())
                            : IdListCopy(allocator, c.first.data());
        if (c.bytes <= IdListSizeMax) {
            ASSERT_NE(made, nullptr) << c.what;
            EXPECT_EQ(IdListSize(made), c.bytes) << c.what;
            // Both terminator bytes must have arrived, or a reader would walk past the end of the
            // block.
            EXPECT_EQ(static_cast<unsigned char*>(made)[c.bytes - 1], 0) << c.what;
            EXPECT_EQ(static_cast<unsigned char*>(made)[c.bytes - 2], 0) << c.what;
            allocator.Free(made);
        } else {
            EXPECT_EQ(made, nullptr) << c.what;
            // The allocator is new for each case, so a block left here could only come from the
            // refused call.
            EXPECT_TRUE(allocator.live.empty()) << c.what << ": a block was allocated";
        }
    }
}

TEST(IdListCopy, CopiesEveryByteIntoANewBlock)
{
    CountingAllocator allocator;
    std::vector<unsigned char> list = MakeList({ 20, 14 });
    void* copy = IdListCopy(allocator, list.data());
    ASSERT_NE(copy, nullptr);
    // The caller owns and frees the copy, so it must not be the input itself.
    EXPECT_NE(copy, list.data());
    EXPECT_EQ(Bytes(copy), list);
    EXPECT_EQ(allocator.live.size(), 1u);
    allocator.Free(copy);
    // Copying null gives null and leaves no block behind.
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
    // The folder gives its 34 identifier bytes without the terminator, and the item's 11 bytes
    // follow with their own: 45 in all.
    std::vector<unsigned char> expected(folder.begin(), folder.end() - 2);
    expected.insert(expected.end(), item.begin(), item.end());
    EXPECT_EQ(Bytes(joined), expected);
    EXPECT_EQ(IdListSize(joined), 36 + 9);

    // Null on one side counts as the empty list. The result is a new block even when it equals one
    // input, so the caller can free it in every case.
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
    // Only two nulls give null; two empty lists are a different input.
    EXPECT_EQ(IdListConcat(allocator, nullptr, nullptr), nullptr);
    // the inputs are unchanged
    EXPECT_EQ(folder, MakeList({ 20, 14 }));
    allocator.Free(joined);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(IdListSplitLast, SplitsOffTheLastIdentifier)
{
    // The last identifier is copied out with a terminator of its own, 14 + 2 = 16 bytes. The input
    // is then cut in place by a zero size at offset 20, which leaves 20 + 2 = 22.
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
    // Kept because the split edits its input.
    std::vector<unsigned char> original = list;
    void* first = IdListSplitLast(allocator, list.data());
    EXPECT_EQ(Bytes(first), original);
    EXPECT_TRUE(IdListIsEmpty(list.data()));
    // a second split gives a new empty list and leaves the input empty
    void* second = IdListSplitLast(allocator, list.data());
    // Splitting the empty list still hands the caller a block to free, so a non-null result can be
    // treated alike whatever the input held.
    EXPECT_EQ(IdListSize(second), 2);
    EXPECT_NE(second, static_cast<void*>(list.data()));
    EXPECT_TRUE(IdListIsEmpty(list.data()));
    allocator.Free(first);
    allocator.Free(second);
    EXPECT_TRUE(allocator.live.empty());
}

TEST(IdListSplitLast, AnIdentifierTooLongForAListIsRefused)
{
    // The limit applies to the piece split off, not to the whole input: the first list is 10 +
    // 65533 + 2 = 65545 bytes, too long to copy, and still splits.
    struct Case { int lastSize; std::vector<unsigned char> list; bool splits; } cases[] = {
        { 65533, MakeList({ 10, 65533 }), true },     // a piece of 65535 bytes
        { 65534, MakeList({ 10, 65534 }), false },    // 65536
        { 65535, MakeList({ 65535 }), false },
    };
    for (auto& c : cases) {
        CountingAllocator allocator;
        std::vector<unsigned char> original = c.list;
        void* last = IdListSplitLast(allocator, c.list.data());
        EXPECT_EQ(last != nullptr, c.splits) << "last identifier of " << c.lastSize << " bytes";
        if (last) {
            EXPECT_EQ(IdListSize(last), 65535);
            allocator.Free(last);
        } else {
            // A refusal must come before the input is cut, or the last identifier would be lost.
            EXPECT_EQ(c.list, original);
            EXPECT_TRUE(allocator.live.empty());
        }
    }
}

TEST(IdListSplitLast, NullAndAllocationFailureChangeNothing)
{
    CountingAllocator allocator;
    EXPECT_EQ(IdListSplitLast(allocator, nullptr), nullptr);
    std::vector<unsigned char> list = MakeList({ 20, 14 });
    // The copy has to be allocated before the input is shortened. In the other order a failed
    // allocation would leave the caller with the parent and no last identifier.
    allocator.failNext = true;
    EXPECT_EQ(IdListSplitLast(allocator, list.data()), nullptr);
    EXPECT_EQ(IdListSize(list.data()), 36);
}

TEST(IdListSameBytes, ComparesEveryByteOfBothLists)
{
    std::vector<unsigned char> list = MakeList({ 20, 14 });
    std::vector<unsigned char> copy = list;
    std::vector<unsigned char> longer = MakeList({ 20, 14, 9 });
    std::vector<unsigned char> changed = list;
    // Offset 30 lies in the second identifier's payload, so both lists keep the same sizes and
    // only a comparison of the contents tells them apart.
    changed[30] ^= 0xFF;
    EXPECT_TRUE(IdListSameBytes(list.data(), copy.data()));
    EXPECT_FALSE(IdListSameBytes(list.data(), longer.data()));
    EXPECT_FALSE(IdListSameBytes(list.data(), changed.data()));
    EXPECT_FALSE(IdListSameBytes(list.data(), nullptr));
    // Null equals nothing, not even another null.
    EXPECT_FALSE(IdListSameBytes(nullptr, nullptr));
}

TEST(IdListChildOf, GivesTheOneIdentifierBelowTheParent)
{
    std::vector<unsigned char> parent = MakeList({ 20, 14 });
    std::vector<unsigned char> child = MakeList({ 20, 14, 9 });
    const void* last = IdListChildOf(parent.data(), child.data());
    // The result points into the child at 20 + 14 = 34, where the parent has its terminator. It is
    // no copy: it must not be freed and is valid only as long as the child is.
    ASSERT_EQ(last, child.data() + 34);
    EXPECT_EQ(Bytes(last), std::vector<unsigned char>(child.begin() + 34, child.end()));
    // the desktop's children are one identifier below the empty list
    std::vector<unsigned char> desktop = MakeList({});
    std::vector<unsigned char> top = MakeList({ 20 });
    // An empty parent has no bytes to match, so the answer is the start of the child.
    EXPECT_EQ(IdListChildOf(desktop.data(), top.data()), top.data());
}

TEST(IdListChildOf, RefusesAnythingButOneIdentifierBelow)
{
    std::vector<unsigned char> parent = MakeList({ 20, 14 });
    std::vector<unsigned char> grandchild = MakeList({ 20, 14, 9, 6 });
    std::vector<unsigned char> sibling = MakeList({ 20, 14, 9 });
    // Offset 25 is in the payload of the second identifier, so the sizes agree with the parent's
    // and only the contents differ.
    sibling[25] ^= 0xFF;
    std::vector<unsigned char> sameBytes = parent;
    std::vector<unsigned char> shorter = MakeList({ 20 });
    EXPECT_EQ(IdListChildOf(parent.data(), grandchild.data()), nullptr);
    EXPECT_EQ(IdListChildOf(parent.data(), sibling.data()), nullptr);
    // The parent itself matches fully but has no identifier left below it.
    EXPECT_EQ(IdListChildOf(parent.data(), sameBytes.data()), nullptr);
    EXPECT_EQ(IdListChildOf(parent.data(), shorter.data()), nullptr);
    EXPECT_EQ(IdListChildOf(nullptr, sibling.data()), nullptr);
    EXPECT_EQ(IdListChildOf(parent.data(), nullptr), nullptr);
}

} // namespace
