// Fuzz target: the identifier-list operations on well-formed lists built from
// the input, checked against their invariants.
#include "shell/idlist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class HeapAllocator final : public IdListAllocator {
public:
    void* Alloc(size_t bytes) override { ++live; return std::malloc(bytes ? bytes : 1); }
    void Free(void* block) override
    {
        if (block) {
            --live;
            std::free(block);
        }
    }
    long live = 0;
};

// Input: a run of (length byte, payload) records; each becomes one identifier
// of 2 + length bytes. The list is terminated; a second list starts after a
// 0xFF length byte.
std::vector<unsigned char> TakeList(const uint8_t*& data, const uint8_t* end)
{
    std::vector<unsigned char> list;
    while (data < end) {
        uint8_t length = *data++;
        if (length == 0xFF)
            break;
        size_t payload = std::min<size_t>(length, size_t(end - data));
        uint16_t cb = uint16_t(payload + 2);
        list.push_back(uint8_t(cb & 0xFF));
        list.push_back(uint8_t(cb >> 8));
        list.insert(list.end(), data, data + payload);
        data += payload;
    }
    list.push_back(0);
    list.push_back(0);
    return list;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* end = data + size;
    std::vector<unsigned char> first = TakeList(data, end);
    std::vector<unsigned char> second = TakeList(data, end);
    HeapAllocator allocator;

    Check(IdListSize(first.data()) == uint16_t(first.size()));

    void* copy = IdListCopy(allocator, first.data());
    Check(copy && std::memcmp(copy, first.data(), first.size()) == 0);

    void* joined = IdListConcat(allocator, first.data(), second.data());
    Check(IdListSize(joined) == uint16_t(first.size() + second.size() - 2));
    Check(std::memcmp(joined, first.data(), first.size() - 2) == 0);
    Check(std::memcmp(static_cast<unsigned char*>(joined) + first.size() - 2, second.data(), second.size()) == 0);

    // splitting the joined list repeatedly walks back to the empty list
    size_t pieces = 0;
    while (!IdListIsEmpty(joined)) {
        uint16_t before = IdListSize(joined);
        void* last = IdListSplitLast(allocator, joined);
        Check(last != nullptr);
        Check(IdListSize(joined) + IdListSize(last) - 2 == before);
        allocator.Free(last);
        ++pieces;
    }
    void* emptyCopy = IdListSplitLast(allocator, joined);
    Check(IdListSize(emptyCopy) == 2);
    (void)pieces;

    allocator.Free(emptyCopy);
    allocator.Free(joined);
    allocator.Free(copy);
    Check(allocator.live == 0);
    return 0;
}
