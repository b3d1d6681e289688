// What a process holds that a leak would grow: its threads (Toolhelp), its
// private memory (GetProcessMemoryInfo), the shell allocator's live blocks
// (a malloc spy), its windows, and the levels and popups the cascade counts
// itself. GetGuiResources answers 0 under Wine: the windows stand in for the
// USER objects, and GDI objects are left out.
#pragma once

#include "malloc_spy.h"

#include <windows.h>
#include <string>

struct ResourceSample {
    int threads = 0;
    int windows = 0;     // top-level and child windows of the process's threads
    SIZE_T privateBytes = 0;
    LONG shellBlocks = 0;
    int levels = 0;
    int popups = 0;
};

std::string Describe(const ResourceSample& sample);

class ResourceProbe {
public:
    // Shell blocks are counted from the first probe of the process on.
    bool Counting() const;
    ResourceSample Take() const;
    // A sample once no level and no popup is alive any more (the workers of
    // a closed menu free theirs on their way out).
    ResourceSample Quiet(DWORD timeoutMs) const;
    // Waits until threads, windows, levels, popups and shell blocks are back to
    // `baseline` (workers wind down after a menu closes); the last sample is
    // left in `now`.
    bool WaitForBaseline(const ResourceSample& baseline, DWORD timeoutMs, ResourceSample& now) const;
};
