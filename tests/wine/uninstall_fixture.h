// The registry as an installation and the options leave it, with neighbours
// that TLUninst must not touch; snapshots to tell what a run changed.
#pragma once

#include "base/registry_names.h"
#include "tests/support/wine_support.h"
#include "tests/wine/uninstall_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace uninstall_test {

// Joined at compile time, which is why the key comes from a macro and not from a constant.
// InstalledState puts no value here, so the key is watched in case a test or a run creates it.
constexpr char SettingsSubkey[] = TREELACE_SETTINGS_KEY "\\Extra";
// A sibling of the settings key under the maker's key. While it exists the maker's key is not
// empty, so ExpectNeighboursKept can demand that both survive.
constexpr char OtherProductKey[] = TREELACE_MAKER_KEY "\\Other";
constexpr char NeighbourRunValue[] = "TreelaceTestNeighbour";
constexpr char FixtureDelay[] = "250";

constexpr DWORD ExitDone = 0;
constexpr DWORD ExitRefused = 1;
// Covers the whole suite, not one run: a hung program is ended after 30 s, so about thirteen such
// runs fit into 400 s.
constexpr int WatchdogSeconds = 400;

// One string value. A null name means the key's default value. The pointers are borrowed, so the
// strings must outlive the call that uses them.
struct RegistryValue {
    HKEY root;
    const char* path;
    const char* name;
    const char* data;
};

// What an installation and the options leave behind.
const RegistryValue InstalledState[] = {
    { HKEY_CLASSES_ROOT, FolderHandlerKey, nullptr, TreelaceClassIdText },
    { HKEY_CLASSES_ROOT, AllFilesHandlerKey, nullptr, TreelaceClassIdText },
    { HKEY_CLASSES_ROOT, ClassKey, nullptr, "Treelace" },
    { HKEY_CLASSES_ROOT, ServerKey, nullptr, "C:\\windows\\Treelace.dll" },
    { HKEY_CLASSES_ROOT, ServerKey, ThreadingModelValue, "Apartment" },
    { HKEY_CURRENT_USER, SettingsKey, ExtensionListValue, "exe, com, bat" },
    { HKEY_CURRENT_USER, RunKey, SnugbarValue, "RunDLL32 C:\\windows\\Treelace.dll,Snugbar" },
    { HKEY_LOCAL_MACHINE, InstalledProgramKey, "DisplayName", "Treelace" },
    { HKEY_LOCAL_MACHINE, ApprovedKey, TreelaceClassIdText, "Treelace" },
};

// What lies beside it and must stay.
constexpr char NeighbourApprovedClass[] = "{0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0}";
// The Run and Approved keys also hold values of InstalledState, so an uninstaller that deletes a
// whole key instead of its own value is caught here.
const RegistryValue Neighbours[] = {
    { HKEY_CURRENT_USER, OtherProductKey, "Kept", "yes" },
    { HKEY_CURRENT_USER, RunKey, NeighbourRunValue, "notepad.exe" },
    { HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, FixtureDelay },
    { HKEY_LOCAL_MACHINE, ApprovedKey, NeighbourApprovedClass, "Another extension" },
};

struct WatchedKey {
    HKEY root;
    const char* path;
};

// DescribeKey looks only one level down, at values and subkey names, so a change inside a subkey
// shows only if that subkey has its own entry.
const WatchedKey WatchedKeys[] = {
    { HKEY_CLASSES_ROOT, FolderHandlerKey }, { HKEY_CLASSES_ROOT, AllFilesHandlerKey },
    { HKEY_CLASSES_ROOT, ClassKey },         { HKEY_CLASSES_ROOT, ServerKey },
    { HKEY_CURRENT_USER, MakerKey },         { HKEY_CURRENT_USER, SettingsKey },
    { HKEY_CURRENT_USER, SettingsSubkey },   { HKEY_CURRENT_USER, OtherProductKey },
    { HKEY_CURRENT_USER, RunKey },           { HKEY_CURRENT_USER, DesktopKey },
    { HKEY_LOCAL_MACHINE, InstalledProgramKey }, { HKEY_LOCAL_MACHINE, ApprovedKey },
};

// Knows just the three roots used in the tables; any root other than the first two is named HKLM.
inline const char* RootName(HKEY root)
{
    return root == HKEY_CLASSES_ROOT ? "HKCR" : root == HKEY_CURRENT_USER ? "HKCU" : "HKLM";
}

inline bool SetValue(const RegistryValue& value)
{
    HKEY key;
    // Opens the key if it exists and otherwise creates it with its missing parents, so the rows of
    // a table need no particular order.
    if (RegCreateKeyExA(value.root, value.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size counts the terminating null, as REG_SZ requires: "250" is stored as 4 bytes. The
    // status is kept so that the key is closed on failure too.
    LONG status = RegSetValueExA(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data),
                                 DWORD(std::strlen(value.data) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

inline bool ValueExists(HKEY root, const char* path, const char* name)
{
    std::string ignored;
    return ReadRegistryString(root, path, name, ignored);
}

// A key as text: its values and the names of its subkeys, or "absent".
inline std::string DescribeKey(HKEY root, const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "absent";
    std::vector<std::string> lines;
    for (DWORD i = 0;; ++i) {
        char name[256];
        BYTE data[1024];
        // Both sizes are set afresh on each pass, because the call overwrites them with the
        // lengths it found. One byte of data is held back for the terminator: at most 1023 bytes
        // are read, so data[1023] is still inside the buffer.
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        // The registry may hold a string without its terminating null, and the conversion below
        // needs one.
        data[dataSize] = 0;
        lines.push_back(std::string(name) + "=" + reinterpret_cast<char*>(data));
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        // The brackets keep a subkey apart from a value of the same name. A default value has an
        // empty name and so reads like "=Treelace".
        lines.push_back(std::string("[") + name + "]");
    }
    RegCloseKey(key);
    // Enumeration promises no order; sorting makes two descriptions of the same content equal. An
    // existing key with nothing in it gives an empty text, which differs from "absent".
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "; ";
    return text;
}

using RegistrySnapshot = std::map<std::string, std::string>;

// Missing keys are recorded as well, so a later comparison notices a key that was created as much
// as one that was deleted.
inline RegistrySnapshot TakeSnapshot()
{
    RegistrySnapshot snapshot;
    for (const WatchedKey& watched : WatchedKeys)
        snapshot[std::string(RootName(watched.root)) + "\\" + watched.path] = DescribeKey(watched.root, watched.path);
    return snapshot;
}

inline void ExpectUnchanged(const RegistrySnapshot& before, const RegistrySnapshot& after)
{
    // Both maps must come from TakeSnapshot: at() throws for a key it lacks, and the fixed table
    // gives both the same keys.
    for (const auto& [key, description] : before)
        EXPECT_EQ(after.at(key), description) << key << " changed";
}

// Every removal of the program done: both handler keys, the class with its
// server key, the settings, the logon entry and the installed-program entry.
inline void ExpectRegistrationRemoved()
{
    for (const char* key : { FolderHandlerKey, AllFilesHandlerKey, ServerKey, ClassKey })
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key)) << "HKCR\\" << key << " stayed";
    EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, SettingsKey)) << "the settings key stayed";
    // Only the value is checked here and for the approved class below, since neighbours live in
    // the same two keys.
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, RunKey, SnugbarValue)) << "the logon entry stayed";
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, InstalledProgramKey)) << "the installed-program entry stayed";
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE, ApprovedKey, TreelaceClassIdText)) << "the class stayed approved";
}

inline void ExpectNeighboursKept()
{
    EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, MakerKey)) << "Software\\Marrowby was removed";
    EXPECT_TRUE(RegistryKeyExists(HKEY_CLASSES_ROOT, FolderHandlersKey)) << "the folder handler list was removed";
    for (const RegistryValue& value : Neighbours) {
        std::string data;
        // A missing value and a changed one both fail here.
        EXPECT_TRUE(ReadRegistryString(value.root, value.path, value.name, data) && data == value.data)
            << RootName(value.root) << "\\" << value.path << " " << value.name << " reads \"" << data << "\"";
    }
}

// For failure messages. A normal run may read: started, ended, exit 0, dialog shown, box "Done"
// buttons 1, where 1 is IDOK.
inline std::string Describe(const UninstallRun& run)
{
    std::string text = run.started ? "started" : "not started (error " + std::to_string(run.startError) + ")";
    text += std::string(run.finished ? ", ended" : ", hung") + ", exit " + std::to_string(run.exitCode)
        + (run.dialogSeen ? ", dialog shown" : ", no dialog");
    for (const MessageBoxSeen& box : run.boxes) {
        text += ", box \"" + box.text + "\" buttons";
        for (int button : box.buttons)
            text += " " + std::to_string(button);
    }
    return text;
}

// Lays out the installed state and the neighbours before each test and
// removes them after it, restoring the user's menu show delay.
class Uninstaller : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWatchdog(WatchdogSeconds); }

    void SetUp() override
    {
        program = BuildPath("TREELACE_UNINST");
        ASSERT_FALSE(program.empty()) << "TREELACE_UNINST is not set";
        // Must come before LayFixture, which overwrites the user's delay with 250.
        hadDelay = ReadRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, originalDelay);
        LayFixture();
    }

    // The installed state and the neighbours, afresh.
    static void LayFixture()
    {
        // Clears what an interrupted run or an earlier layout left, so that no stale value or
        // subkey enters the snapshots.
        RemoveFixture();
        // A failed assertion leaves only LayFixture. SetUp calls it last, so the test body is then
        // skipped.
        for (const RegistryValue& value : InstalledState)
            ASSERT_TRUE(SetValue(value)) << RootName(value.root) << "\\" << value.path;
        for (const RegistryValue& value : Neighbours)
            ASSERT_TRUE(SetValue(value)) << RootName(value.root) << "\\" << value.path;
    }

    void TearDown() override
    {
        // Leaves the menu delay alone, which is why it is put back separately below, or deleted
        // where the user had none.
        RemoveFixture();
        if (hadDelay)
            SetValue({ HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, originalDelay.c_str() });
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue);
    }

    // Keys that belong to the fixture go as whole trees; in the shared Run and Approved keys only
    // its own values are deleted. It runs before the layout and after a test, so any entry may
    // already be gone.
    static void RemoveFixture()
    {
        for (const char* key : { FolderHandlerKey, AllFilesHandlerKey, ClassKey })
            DeleteRegistryTree(HKEY_CLASSES_ROOT, key);
        DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKey);
        DeleteRegistryTree(HKEY_CURRENT_USER, OtherProductKey);
        DeleteRegistryTree(HKEY_LOCAL_MACHINE, InstalledProgramKey);
        DeleteRegistryValue(HKEY_CURRENT_USER, RunKey, SnugbarValue);
        DeleteRegistryValue(HKEY_CURRENT_USER, RunKey, NeighbourRunValue);
        for (const char* approved : { TreelaceClassIdText, NeighbourApprovedClass })
            DeleteRegistryValue(HKEY_LOCAL_MACHINE, ApprovedKey, approved);
    }

    std::string program;
    std::string originalDelay;
    // Tells a delay that was absent from one that was empty; originalDelay counts only when this
    // is true.
    bool hadDelay = false;
};

} // namespace uninstall_test
