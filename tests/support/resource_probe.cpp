/*
 * Fills a ResourceSample from system snapshots, window enumeration, the malloc spy and the
 * library's own counters. A sample from Take or Quiet serves as the baseline, and WaitForBaseline
 * then samples again and again until the figures have come back to it or time runs out.
 */
#include "resource_probe.h"
#include "wine_support.h"
#include "menus/menu_model.h"

#include <psapi.h>

std::string Describe(const ResourceSample& sample)
{
    return std::to_string(sample.threads) + " threads, " + std::to_string(sample.windows) + " windows, " + std::to_string(sample.privateBytes / 1024) +
           " KB private, " + std::to_string(sample.shellBlocks) + " shell blocks, " + std::to_string(sample.levels) +
           " levels, " + std::to_string(sample.popups) + " popups";
}

namespace {

// One spy for the life of the process: it cannot be revoked while blocks it
// counted are still allocated, and then no other can be registered.
const AllocationCounter& Allocations()
{
    // Made by the first call, which is when counting starts, and never deleted, so no destructor
    // runs at exit.
    static const AllocationCounter* counter = new AllocationCounter;
    return *counter;
}

BOOL CALLBACK CountChild(HWND, LPARAM count)
{
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

BOOL CALLBACK CountOwnWindow(HWND window, LPARAM count)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // EnumWindows lists the top-level windows of other processes too. EnumChildWindows goes down
    // to all descendants by itself, so CountChild does not recurse.
    if (process == GetCurrentProcessId()) {
        ++*reinterpret_cast<int*>(count);
        EnumChildWindows(window, CountChild, count);
    }
    return TRUE;
}

int WindowCountOfProcess()
{
    int count = 0;
    EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

} // namespace

bool ResourceProbe::Counting() const
{
    return Allocations().Registered();
}

ResourceSample ResourceProbe::Take() const
{
    ResourceSample sample;
    sample.threads = ThreadCountOfProcess();
    sample.windows = WindowCountOfProcess();
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters))
        // Wine leaves PrivateUsage 0; PagefileUsage is the same figure on Windows
        sample.privateBytes = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
    sample.shellBlocks = Allocations().Live();
    sample.levels = LiveLevels;
    sample.popups = LivePopups;
    return sample;
}

ResourceSample ResourceProbe::Quiet(DWORD timeoutMs) const
{
    // The result is ignored: after a timeout the sample still shows which levels and popups
    // remain.
    WaitFor([] { return LiveLevels == 0 && LivePopups == 0; }, timeoutMs);
    return Take();
}

bool ResourceProbe::WaitForBaseline(const ResourceSample& baseline, DWORD timeoutMs, ResourceSample& now) const
{
    return WaitFor([&] {
        now = Take();
        // Threads, windows and shell blocks may end below the baseline, while levels and popups
        // have to match it exactly. Private memory is not compared.
        return now.threads <= baseline.threads && now.windows <= baseline.windows && now.levels == baseline.levels && now.popups == baseline.popups &&
               now.shellBlocks <= baseline.shellBlocks;
    }, timeoutMs);
}
