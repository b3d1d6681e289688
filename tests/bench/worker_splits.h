// Timing splits of the population's building blocks, run on the benchmark's
// thread through the linked library code: describing each child, the filter,
// icon lookups, the sort, the insertion of the shown entries and the
// second pass's folder tests.
#pragma once

#include <string>

struct WorkerSplits {
    double describe = 0;   // DescribeItem for every child
    double filter = 0;     // ItemPassesFilter
    double icons = 0;      // GetItemIcons for every accepted child
    double sort = 0;       // the selection sort of the first 512 positions, comparing records
    double rankedSort = 0; // the same sort comparing ranks, the ranking included
    double insert = 0;     // inserting the shown entries into a popup
    double measure = 0;    // measuring the shown entries' names, as the menu thread does while it waits
    // the second pass's tests for the shown entries; of the parent-entry
    // test only one comparison of the entry's parent with the level's folder,
    // since the rest reads the open cascade. Each test with the entry's list
    // taken from the desktop and, `Near`, from the level's folder bound once
    double driveType = 0;
    double parentTest = 0;
    double childrenTest = 0;
    double driveTypeNear = 0;
    double childrenTestNear = 0;
    // of `describe`, for the followed shortcuts: the parts DescribeItem is made of
    double shortcutFile = 0;     // GetShortcutTarget: the file's path, a link object, Load
    double targetFolder = 0;     // binding the target's parent folder
    double targetName = 0;       // the target's name for the filter
    int shortcuts = 0;
    int children = 0;
    int accepted = 0;
};

bool MeasureWorkerSplits(const std::string& path, int expectedChildren, WorkerSplits& splits);
