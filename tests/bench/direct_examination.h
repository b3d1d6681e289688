// The second pass's folder tests done directly, on the benchmark's quiet
// thread: the same tests on the same shown entries of a level that is still
// open.
#pragma once

#include "menus/menu_model.h"
#include <memory>

struct DirectExamination {
    double elapsed = 0;   // ms for every shown entry
    int differing = 0;    // entries whose submenu flags came out otherwise than in the level
};

DirectExamination ExamineDirectly(MenuLevel* level);

// A copy of a level's shown entries (their lists, attributes and the level's
// folder), kept past the level's end so that the same tests can be done
// directly before the next pass of that folder as well as after it.
class KeptEntries {
public:
    explicit KeptEntries(const MenuLevel* level);
    ~KeptEntries();
    KeptEntries(const KeptEntries&) = delete;
    KeptEntries& operator=(const KeptEntries&) = delete;
    MenuLevel* Level() { return &level; }

private:
    MenuLevel level{};
    std::unique_ptr<MenuItem[]> items;
    std::unique_ptr<INT32[]> entries;
};
