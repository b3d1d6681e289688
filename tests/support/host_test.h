// A test that drives the cascade through the host: the linked handler served
// on a fresh host's thread for each test, default settings afterwards, and
// nothing of a menu left alive when the test ends.
#pragma once

#include "cascade_driver.h"
#include "wine_support.h"

#include <gtest/gtest.h>
#include <string>

class HostTest : public ::testing::Test {
protected:
    static constexpr DWORD SettleTimeoutMs = 15000;

    // From SetUpTestSuite and TearDownTestSuite.
    static void PrepareHost(int watchdogSeconds);
    static void FinishHost();
    void SetUp() override;
    void TearDown() override;

    // The help text the host's status bar shows once entry `position` of
    // level k is highlighted.
    std::string HelpTextOf(UINT32 level, int position);
    // Once a menu has ended while the host runs on: every level and popup of
    // it freed (the host's thread still counts, so threads are not compared).
    ::testing::AssertionResult LevelsAndPopupsFreed();

    ComScope com;
    CascadeDriver driver;
    Quiescence baseline{};
};
