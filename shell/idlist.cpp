/*
 * Measures, compares, copies, joins and splits identifier lists by following their size fields to
 * the zero terminator. The walk has no other bound, so a list must be well formed before it gets
 * here. Functions that build a list check its full size before allocating, and the caller frees
 * the result.
 */
#include "idlist.h"

#include <cstring>

namespace {

constexpr size_t TerminatorBytes = 2;

uint16_t ReadSize(const unsigned char* id)
{
    return static_cast<uint16_t>(id[0] | (id[1] << 8));
}

// The whole byte count, terminator included, without the 16-bit wrap.
size_t ListBytes(const void* list)
{
    const unsigned char* id = static_cast<const unsigned char*>(list);
    size_t total = TerminatorBytes;
    // Identifiers of 4 and 6 bytes give 2 + 4 + 6 = 12.
    for (uint16_t cb; (cb = ReadSize(id)) != 0; id += cb)
        total += cb;
    return total;
}

// A list longer than its 16-bit size can tell would be copied short, without
// its terminator, by whoever trusts that size: no such list is ever made.
bool FitsListSize(size_t bytes) { return bytes <= IdListSizeMax; }

} // namespace

uint16_t IdListSize(const void* list)
{
    return list ? static_cast<uint16_t>(ListBytes(list)) : 0;
}

bool IdListIsEmpty(const void* list)
{
    return !list || ReadSize(static_cast<const unsigned char*>(list)) == 0;
}

bool IdListSameBytes(const void* first, const void* second)
{
    uint16_t size = IdListSize(first);
    return first && second && size == IdListSize(second) && std::memcmp(first, second, size) == 0;
}

const void* IdListChildOf(const void* parent, const void* list)
{
    if (!parent || !list)
        return nullptr;
    size_t parentBytes = ListBytes(parent) - TerminatorBytes;
    size_t listBytes = ListBytes(list) - TerminatorBytes;
    // The length test comes first so that memcmp does not read past a shorter list.
    if (listBytes <= parentBytes || std::memcmp(parent, list, parentBytes) != 0)
        return nullptr;
    const unsigned char* child = static_cast<const unsigned char*>(list) + parentBytes;
    // The next identifier must fill all that remains: with 4 parent bytes and 10 list bytes its
    // size must be 6, so two identifiers of 3 bytes give null.
    return ReadSize(child) == listBytes - parentBytes ? child : nullptr;
}

void* IdListCopy(IdListAllocator& allocator, const void* list)
{
    if (!list)
        return nullptr;
    size_t size = ListBytes(list);
    if (!FitsListSize(size))
        return nullptr;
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
    // The first list loses its terminator and the second keeps its own: lists of 6 and 8 bytes
    // join into 4 + 8 = 12.
    size_t firstBytes = ListBytes(first) - TerminatorBytes;
    size_t secondBytes = ListBytes(second);
    if (!FitsListSize(firstBytes + secondBytes))
        return nullptr;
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
    // When the walk stops at the terminator, last is one identifier behind id.
    for (uint16_t cb; (cb = ReadSize(id)) != 0; id += cb)
        last = id;
    size_t pieceBytes = ReadSize(last) + TerminatorBytes;
    if (!FitsListSize(pieceBytes))
        return nullptr;
    unsigned char* piece = static_cast<unsigned char*>(allocator.Alloc(pieceBytes));
    if (!piece)
        return nullptr;
    // The two bytes after the last identifier are the list's terminator, so the piece arrives
    // terminated. The copy must precede the zeroing below, which overwrites that identifier's size
    // to end the list there.
    std::memcpy(piece, last, pieceBytes);
    last[0] = 0;
    last[1] = 0;
    return piece;
}
