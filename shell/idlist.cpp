#include "idlist.h"

#include <cstring>

namespace {

uint16_t ReadSize(const unsigned char* id)
{
    return static_cast<uint16_t>(id[0] | (id[1] << 8));
}

} // namespace

uint16_t IdListSize(const void* list)
{
    if (!list)
        return 0;
    const unsigned char* id = static_cast<const unsigned char*>(list);
    uint16_t total = 2;
    for (uint16_t cb; (cb = ReadSize(id)) != 0; id += cb)
        total = static_cast<uint16_t>(total + cb);
    return total;
}

bool IdListIsEmpty(const void* list)
{
    return !list || ReadSize(static_cast<const unsigned char*>(list)) == 0;
}

void* IdListCopy(IdListAllocator& allocator, const void* list)
{
    if (!list)
        return nullptr;
    uint16_t size = IdListSize(list);
    void* copy = allocator.Alloc(size);
    if (copy)
        std::memcpy(copy, list, size);
    return copy;
}

void* IdListConcat(IdListAllocator& allocator, const void* first, const void* second)
{
    if (!first)
        return IdListCopy(allocator, second);
    if (!second)
        return IdListCopy(allocator, first);
    size_t firstBytes = IdListSize(first) - 2u;
    size_t secondBytes = IdListSize(second);
    unsigned char* joined = static_cast<unsigned char*>(allocator.Alloc(firstBytes + secondBytes));
    if (joined) {
        std::memcpy(joined, first, firstBytes);
        std::memcpy(joined + firstBytes, second, secondBytes);
    }
    return joined;
}

void* IdListSplitLast(IdListAllocator& allocator, void* list)
{
    if (!list)
        return nullptr;
    unsigned char* id = static_cast<unsigned char*>(list);
    if (ReadSize(id) == 0)
        return IdListCopy(allocator, list);
    unsigned char* last = id;
    for (uint16_t cb; (cb = ReadSize(id)) != 0; id += cb)
        last = id;
    uint16_t lastSize = ReadSize(last);
    unsigned char* piece = static_cast<unsigned char*>(allocator.Alloc(lastSize + 2u));
    if (!piece)
        return nullptr;
    std::memcpy(piece, last, lastSize + 2u);
    last[0] = 0;
    last[1] = 0;
    return piece;
}
