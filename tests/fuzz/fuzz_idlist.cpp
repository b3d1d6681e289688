// Fuzz target: the identifier-list operations on well-formed lists built from
// the input, checked against their invariants, lists too long for their
// 16-bit size included.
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

constexpr uint8_t ListEnd = 0xFF;
constexpr uint8_t LongIdentifier = 0xFE;
constexpr unsigned char LongPayload = 0xA5;

void PutIdentifier(std::vector<unsigned char>& list, uint16_t cb, const uint8_t* payload)
{
    list.push_back(uint8_t(cb & 0xFF));
    list.push_back(uint8_t(cb >> 8));
    if (payload)
        list.insert(list.end(), payload, payload + (cb - 2));
    else
        list.insert(list.end(), size_t(cb - 2), LongPayload);
}

// Input: a run of (length byte, payload) records; each becomes one identifier
// of 2 + length bytes. A length byte 0xFE is followed instead by a 16-bit
// little-endian size (2 at least) for an identifier of filler bytes, so that
// a few records pass the 65,535 bytes a list may hold. The list is
// terminated; a second list starts after a 0xFF length byte.
std::vector<unsigned char> TakeList(const uint8_t*& data, const uint8_t* end)
{
    std::vector<unsigned char> list;
    while (data < end) {
        uint8_t length = *data++;
        if (length == ListEnd)
            break;
        if (length == LongIdentifier && end - data >= 2) {
            uint16_t cb = uint16_t(data[0] | (data[1] << 8));
            data += 2;
            PutIdentifier(list, cb < 2 ? 2 : cb, nullptr);
            continue;
        }
        size_t payload = std::min<size_t>(length, size_t(end - data));
        PutIdentifier(list, uint16_t(payload + 2), data);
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

bool Fits(size_t bytes) { return bytes <= IdListSizeMax; }

uint16_t SizeAt(const unsigned char* id) { return uint16_t(id[0] | (id[1] << 8)); }

// The list's bytes, terminator included, counted without the 16-bit wrap.
size_t FullBytes(const void* list)
{
    const unsigned char* id = static_cast<const unsigned char*>(list);
    size_t bytes = 2;
    for (uint16_t cb; (cb = SizeAt(id)) != 0; id += cb)
        bytes += cb;
    return bytes;
}

uint16_t LastIdentifierSize(const void* list)
{
    const unsigned char* id = static_cast<const unsigned char*>(list);
    uint16_t last = 0;
    for (uint16_t cb; (cb = SizeAt(id)) != 0; id += cb)
        last = cb;
    return last;
}

// Splitting repeatedly walks back to the empty list, unless an identifier is
// too long to become a list of its own: that split is refused and changes nothing.
void SplitToTheEnd(HeapAllocator& allocator, void* list)
{
    while (!IdListIsEmpty(list)) {
        size_t before = FullBytes(list);
        long liveBefore = allocator.live;
        uint16_t lastSize = LastIdentifierSize(list);
        void* last = IdListSplitLast(allocator, list);
        if (!Fits(size_t(lastSize) + 2)) {
            Check(last == nullptr && allocator.live == liveBefore && FullBytes(list) == before);
            return;
        }
        Check(last != nullptr);
        Check(FullBytes(last) == size_t(lastSize) + 2);
        Check(FullBytes(list) + lastSize == before);
        allocator.Free(last);
    }
    void* emptyCopy = IdListSplitLast(allocator, list);
    Check(IdListSize(emptyCopy) == 2);
    allocator.Free(emptyCopy);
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
    if (Fits(first.size()))
        Check(copy && std::memcmp(copy, first.data(), first.size()) == 0);
    else
        Check(!copy && allocator.live == 0);

    long liveBeforeJoin = allocator.live;
    size_t joinedBytes = first.size() - 2 + second.size();
    void* joined = IdListConcat(allocator, first.data(), second.data());
    if (Fits(joinedBytes)) {
        Check(joined != nullptr);
        Check(IdListSize(joined) == joinedBytes);
        Check(std::memcmp(joined, first.data(), first.size() - 2) == 0);
        Check(std::memcmp(static_cast<unsigned char*>(joined) + first.size() - 2, second.data(), second.size()) == 0);
        SplitToTheEnd(allocator, joined);
    } else {
        Check(!joined && allocator.live == liveBeforeJoin);
        SplitToTheEnd(allocator, first.data());
    }

    allocator.Free(joined);
    allocator.Free(copy);
    Check(allocator.live == 0);
    return 0;
}
