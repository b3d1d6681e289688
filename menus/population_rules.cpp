#include "population_rules.h"

int DriveDelaySteps(int menuShowDelay)
{
    constexpr int FullDelaySteps = 100;
    constexpr int MsPerStep = 10;
    // the registry may hold any number: a negative one must not stretch the
    // wait past the full second
    if (menuShowDelay <= 0)
        return FullDelaySteps;
    int steps = FullDelaySteps - menuShowDelay / MsPerStep;
    return steps > 0 ? steps : 0;
}

bool StartsColumn(int position, int itemsPerColumn)
{
    return itemsPerColumn > 0 && position > 0 && position % itemsPerColumn == 0;
}

RecordRoom RoomForNextChild(uint32_t kept, uint32_t capacity)
{
    if (kept + AddedEntryRecords < capacity)
        return RecordRoom::Enough;
    return capacity < MaxRecordsPerLevel ? RecordRoom::Grow : RecordRoom::Full;
}
