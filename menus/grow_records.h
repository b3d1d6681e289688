// Growth of a level's record array: 64 records first, then doubling. New
// records are zero-filled so that nothing reads leftover bytes as handles.
#pragma once

#include "../shell/idlist.h"
#include <cstddef>
#include <cstdint>

// Grows `*records` (capacity records of recordSize bytes) to twice the
// capacity, or 64 when it is 0. On failure nothing changes and false returns.
bool GrowRecordArray(IdListAllocator& allocator, void** records, size_t recordSize, uint32_t& capacity);
