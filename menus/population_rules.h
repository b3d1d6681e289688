// Small rules of filling a level, kept apart so they can be tested natively.
#pragma once

#include "../base/item_command_id.h"
#include <cstdint>

// Only the first entries in sort order reach a menu.
constexpr int MaxMenuEntries = 512;
// Records kept free after the children for "(Empty)" or the entry that counts
// the children left out (never both), the separator and the parent entry.
constexpr uint32_t AddedEntryRecords = 3;

// Waits of 10 ms before a removable or CD-ROM drive is read: together about
// (1000 - MenuShowDelay) ms, none from 1000 ms on, never more than 1000 ms.
int DriveDelaySteps(int menuShowDelay);

// Whether the entry at `position` begins a new menu column.
bool StartsColumn(int position, int itemsPerColumn);

// What keeping one more child needs: the record array has room, must grow
// first, or is as large as an ItemCommandId can index (the child is dropped).
enum class RecordRoom { Enough, Grow, Full };
RecordRoom RoomForNextChild(uint32_t kept, uint32_t capacity);

// A level's entries may get submenus only while the level below fits the table.
constexpr bool LevelMayOpenSubmenus(uint32_t levelNumber)
{
    return levelNumber + 1 < uint32_t(LevelCount);
}
