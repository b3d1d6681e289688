// The option block of the library. No platform types: the filter logic that
// reads it is unit-tested natively.
#pragma once

#include <cstdint>

constexpr int ExtensionListSize = 260;

struct SettingsRecord {
    uint32_t IncludeShortcuts = 1;
    uint32_t HiddenFolders = 1;
    uint32_t IncludeParent = 1;
    uint32_t AssociateWithFiles = 1;
    uint32_t UseExtensions = 0;
    char ExtensionList[ExtensionListSize] = "exe, com, bat";
    uint32_t AllFiles = 0;
    int32_t MenuShowDelay = 1000;
    uint32_t StatusBarFitting = 0;
};
