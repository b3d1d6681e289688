// A drive letter of the Wine prefix that stands for a fixture folder, with
// the drive type the test wants (removable, network), for as long as the
// object lives. Wine's mount manager defines it the way winecfg does.
#pragma once

#include <windows.h>
#include <string>

class TemporaryDrive {
public:
    TemporaryDrive() = default;
    ~TemporaryDrive() { Remove(); }
    TemporaryDrive(const TemporaryDrive&) = delete;
    TemporaryDrive& operator=(const TemporaryDrive&) = delete;

    // `letter` a to z; `type` DRIVE_REMOVABLE, DRIVE_REMOTE, ...; true once
    // GetDriveTypeA of the new root answers `type`.
    bool Define(char letter, UINT type, const std::string& folder);
    void Remove();
    std::string Root() const { return std::string(1, char(letter - 'a' + 'A')) + ":\\"; }

private:
    char letter = 0;
};
