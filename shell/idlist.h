// Item identifier lists as byte runs: each identifier starts with its 16-bit
// little-endian size, a 16-bit 0 ends the list. The code only walks the sizes,
// so it needs no platform headers; memory comes from the allocator it is given
// (the shell's allocator in the library, a counting one in unit tests).
#pragma once

#include <cstddef>
#include <cstdint>

class IdListAllocator {
public:
    virtual void* Alloc(size_t bytes) = 0;
    virtual void Free(void* block) = 0;
protected:
    ~IdListAllocator() = default;
};

// The most bytes a list may hold, terminator included: what its 16-bit size can count.
constexpr size_t IdListSizeMax = 0xFFFF;

// Byte count of the list including its terminator, 0 for null. Wraps at 65536.
uint16_t IdListSize(const void* list);
// The copy and the join are null, with nothing allocated, when the list they
// would make holds more than IdListSizeMax bytes.
void* IdListCopy(IdListAllocator& allocator, const void* list);
void* IdListConcat(IdListAllocator& allocator, const void* first, const void* second);
// Returns the last identifier as a one-identifier list and cuts it off `list`
// in place; an empty list gives a new empty list and stays unchanged. Null,
// with `list` unchanged, when that identifier is too long to make a list of.
void* IdListSplitLast(IdListAllocator& allocator, void* list);
// True for a null list or one that is only the terminator (the desktop).
bool IdListIsEmpty(const void* list);
// True when both lists are given and hold the same bytes.
bool IdListSameBytes(const void* first, const void* second);
// The last identifier of `list` (a list of its own, pointing into `list`)
// when `list` is `parent`'s bytes followed by exactly one identifier; null
// otherwise, and for a null list or parent.
const void* IdListChildOf(const void* parent, const void* list);
