// A test of the cascade drawn through the host: the settings at their
// defaults for each test, and the column length and the driver put back
// after it.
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
    }
    void TearDown() override
    {
        driver.Stop();
        ItemsPerColumn = savedItemsPerColumn;
    }

    ComScope com;
    CascadeDriver driver;
    int savedItemsPerColumn = 0;
};
