// A test of the cascade drawn through the host: the settings at their
// defaults before and after each test, and what a test may change of the
// library's state (the column length, whether the system keeps the texts
// of owner-drawn entries) and the driver put back after it.
#pragma once

#include "base/module_state.h"
#include "settings/settings.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>

class CascadeFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReplaceSettings(SettingsRecord());
        savedItemsPerColumn = ItemsPerColumn;
        savedTextKept = OwnerDrawnTextKept;
    }
    void TearDown() override
    {
        driver.Stop();
        ItemsPerColumn = savedItemsPerColumn;
        OwnerDrawnTextKept = savedTextKept;
        ReplaceSettings(SettingsRecord());
    }

    ComScope com;
    CascadeDriver driver;
    int savedItemsPerColumn = 0;
    bool savedTextKept = false;
};
