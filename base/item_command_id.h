// An ItemCommandId names a record of the menu model: the level number in the
// high 16 bits, the record index in the low 16 bits. 0 is the Treelace entry.
#pragma once

#include <cstdint>

constexpr int LevelCount = 128;          // level numbers 0..127
constexpr uint32_t MaxRecordsPerLevel = 0x10000;

constexpr uint32_t MakeItemCommandId(uint32_t level, uint32_t index)
{
    return ((level & 0xFFFF) << 16) | (index & 0xFFFF);
}
constexpr uint32_t ItemLevel(uint32_t id) { return id >> 16; }
constexpr uint32_t ItemIndex(uint32_t id) { return id & 0xFFFF; }

// Item data read from a menu entry with the own-only rule: values below 0x10000
// belong to the host (or are the Treelace entry's FirstCommandId) and read as 0.
constexpr uint32_t OwnItemCommandId(uint32_t itemData)
{
    return itemData < 0x10000 ? 0 : itemData;
}
