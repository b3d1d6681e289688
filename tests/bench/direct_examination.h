// The second pass's folder tests done directly, on the benchmark's quiet
// thread: the same tests on the same shown entries of a level that is still
// open.
#pragma once

#include "menus/menu_model.h"
#include <memory>
#include <vector>

struct DirectExamination {
    double elapsed = 0;   // ms for every shown entry
    int differing = 0;    // entries whose submenu flags came out otherwise than in the level
};

DirectExamination ExamineDirectly(MenuLevel* level);

// The same tests repeated in rounds back to back, the first round given: here
// a sustained stream of Wine-server round trips runs slower than a short one,
// and the pass runs its tests on straight from the population. The rounds go
// on until at least SteadyMinRounds have run and they took SteadyRunMs
// together (at most SteadyMaxRounds); the pace is the median of the later half
// of them. The rounds measured left the short pace after 100 to 300 ms.
struct SteadyExamination {
    double pace = 0;              // ms a round once settled
    std::vector<double> rounds;   // ms of every round, the given first one included
};

SteadyExamination ExamineSteadily(MenuLevel* level, double firstRoundMs);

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
