/*
 * Moves an array's records into a larger block, and changes the caller's pointer and capacity only
 * once that block exists.
 */
#include "grow_records.h"

#include <cstring>

bool GrowRecordArray(IdListAllocator& allocator, void** records, size_t recordSize, uint32_t& capacity)
{
    uint32_t oldCapacity = capacity;
    // An empty array counts as 32, so doubling gives 64.
    uint32_t base = oldCapacity == 0 ? 32 : oldCapacity;
    uint64_t newCapacity = 2ull * base;
    uint64_t bytes = newCapacity * recordSize;
    // Tested in 64 bits, before the cast could cut bytes short.
    if (bytes > SIZE_MAX / 2)
        return false;
    void* grown = allocator.Alloc(static_cast<size_t>(bytes));
    if (!grown)
        return false;
    size_t kept = *records ? size_t(oldCapacity) * recordSize : 0;
    if (kept)
        std::memcpy(grown, *records, kept);
    std::memset(static_cast<char*>(grown) + kept, 0, static_cast<size_t>(bytes) - kept);
    allocator.Free(*records);
    *records = grown;
    capacity = static_cast<uint32_t>(newCapacity);
    return true;
}
