// The second pass's folder tests done directly, on the benchmark's quiet
// thread: the same tests on the same shown entries of a level that is still
// open.
#pragma once

#include "menus/menu_model.h"

struct DirectExamination {
    double elapsed = 0;   // ms for every shown entry
    int differing = 0;    // entries whose submenu flags came out otherwise than in the level
};

DirectExamination ExamineDirectly(MenuLevel* level);
