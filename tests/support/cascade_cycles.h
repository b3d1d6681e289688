// Repeated use of the cascade through the host with real input, for the
// leak checks of CI and of the soak program: a three-level cascade opened
// and closed, and an entry's own context menu shown and dismissed.
#pragma once

#include "cascade_driver.h"
#include "host_test.h"
#include "resource_probe.h"

#include <gtest/gtest.h>
#include <functional>
#include <string>

// root\one\two\three plus a few files on each level; returns the root.
std::string BuildCycleTree(const std::string& fixtureName);
// The settings the cycles expect: .txt files listed beside the folders.
void UseCycleSettings();

// Levels 1, 2 and 3 opened with the keys, then the menu closed with Esc.
::testing::AssertionResult CascadeCycle(CascadeDriver& driver, const std::string& root);
// A file entry of level `depth` (1 or 2) right-clicked; its own menu is
// shown on the worker and dismissed with Esc.
::testing::AssertionResult ItemMenuCycle(CascadeDriver& driver, const std::string& root, UINT32 depth);

struct LoopResult {
    int cycles = 0;
    DWORD elapsedMs = 0;
    ResourceSample baseline;
    ResourceSample after;
};

// Runs `cycle` `count` times after `warmUp` runs (the shell's caches fill on
// first use), then waits for the workers to wind down and compares with the
// baseline taken after the warm-up. Memory may grow by
// `privateSlack` bytes (heaps keep freed pages); the counts must be back.
::testing::AssertionResult RunCycles(const std::function<::testing::AssertionResult(int)>& cycle, int warmUp,
                                     int count, SIZE_T privateSlack, LoopResult& result);

// Prints a loop's runs, time and samples.
void ReportCycles(const char* what, const LoopResult& result);

// HostTest with the cycle tree and the cycle settings.
class CycleTest : public HostTest {
protected:
    static void PrepareCycles(const std::string& fixtureName, int watchdogSeconds);
    static void FinishCycles();
    void SetUp() override;

    static std::string root;
};
