// The settings store against the registry of the Wine prefix, and the restart
// prompt driven from a second thread. The four registry places the store
// touches are saved before the first test and put back after the last.
#include "base/registry_names.h"
#include "tests/support/child_process.h"
#include "tests/support/import_patch.h"
#include "tests/support/read_only_registry.h"
#include "tests/support/registry_values.h"
#include "tests/support/wine_support.h"
#include "base/class_ids.h"
#include "base/module_state.h"
#include "settings/settings.h"

#include <gtest/gtest.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A null name means the key's default value. A failed write is reported without ending the test,
// because EXPECT does not return from the caller.
void Store(HKEY root, const char* path, const char* name, DWORD type, const Bytes& data)
{
    EXPECT_TRUE(StoreRegistryValue(root, path, name, type, data)) << path << ": " << (name ? name : "(default)");
}

// Returns the raw bytes, including a terminator if one was stored. It serves the failure messages;
// the checks compare the bytes themselves.
std::string AsText(const StoredValue& value)
{
    return std::string(value.data.begin(), value.data.end());
}

// A key and its values (the keys concerned have no subkeys).
struct KeySnapshot {
    HKEY root;
    // Only the pointer is kept, so the path text must outlive the snapshot. The key name constants
    // do.
    const char* path;
    bool existed = false;
    std::vector<std::pair<std::string, StoredValue>> values;

    // A key that cannot be opened leaves existed false and values empty, and Restore then does no
    // more than delete the key.
    KeySnapshot(HKEY root, const char* path) : root(root), path(path)
    {
        HKEY key;
        if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return;
        existed = true;
        for (DWORD index = 0;; ++index) {
            char name[256];
            // RegEnumValueA overwrites the size with the length of the name it found, so it is set
            // afresh for each value.
            DWORD nameSize = sizeof name;
            if (RegEnumValueA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            values.emplace_back(name, QueryRegistryValue(root, path, name));
        }
        RegCloseKey(key);
    }
    void Restore() const
    {
        // Deleting first removes values that the tests added. Writing the saved ones over the key
        // would leave those behind.
        DeleteRegistryTree(root, path);
        if (!existed)
            return;
        HKEY key;
        if (RegCreateKeyExA(root, path, 0, const_cast<char*>("Treelace"), 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
            return;
        // The default value is enumerated with an empty name and is written back through a null
        // name.
        for (const auto& value : values)
            RegSetValueExA(key, value.first.empty() ? nullptr : value.first.c_str(), 0, value.second.type,
                           value.second.data.data(), DWORD(value.second.data.size()));
        RegCloseKey(key);
    }
};

// Saves the store's registry places before the first test (before the
// library's start-up creates its key) and puts them back after the last.
constexpr int WatchdogSeconds = 300;

// googletest calls SetUp before the first test of the program and TearDown after the last, so
// single tests may leave these places in any state.
class RegistryPlaces : public ::testing::Environment {
public:
    void SetUp() override
    {
        StartWatchdog(WatchdogSeconds);
        // Two places are whole keys and are saved with all their values. The other two are single
        // values in keys that other programs use too, so only the value is saved.
        settings = new KeySnapshot(HKEY_CURRENT_USER, SettingsKey);
        handler = new KeySnapshot(HKEY_CLASSES_ROOT, AllFilesHandlerKey);
        delay = std::make_unique<SavedValue>(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue);
        logon = std::make_unique<SavedValue>(HKEY_CURRENT_USER, RunKey, SnugbarValue);
    }
    void TearDown() override
    {
        settings->Restore();
        handler->Restore();
        // Destroying the two SavedValue objects is what puts the single values back; there is no
        // separate restore call.
        delay.reset();
        logon.reset();
    }

private:
    KeySnapshot* settings = nullptr;
    KeySnapshot* handler = nullptr;
    std::unique_ptr<SavedValue> delay;
    std::unique_ptr<SavedValue> logon;
};

// The registration has to happen before the tests are run, hence the initializer of a
// namespace-scope constant. googletest takes ownership of the object.
const auto* const Places = ::testing::AddGlobalTestEnvironment(new RegistryPlaces);

// The pointer to member lets one loop write, read and compare a flag by its registry name and its
// record field together.
struct FlagField {
    const char* name;
    uint32_t SettingsRecord::*field;
    uint32_t defaultValue;
};

// The defaults expected when a value is missing or does not fit its field. UseExtensions is the
// one flag that starts at 0.
const FlagField Flags[] = {
    { IncludeShortcutsValue, &SettingsRecord::IncludeShortcuts, 1 },
    { HiddenFoldersValue, &SettingsRecord::HiddenFolders, 1 },
    { IncludeParentValue, &SettingsRecord::IncludeParent, 1 },
    { AssociateWithFilesValue, &SettingsRecord::AssociateWithFiles, 1 },
    { UseExtensionsValue, &SettingsRecord::UseExtensions, 0 },
};

// Every test starts from a registry that holds nothing of the store's.
class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        AttachLibraryCode();
        // A copy, not a reference: the tests replace the current record, and TearDown needs the
        // one from before.
        before = Settings();
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKey));
        ASSERT_TRUE(DeleteRegistryTree(HKEY_CLASSES_ROOT, AllFilesHandlerKey));
        // In the Desktop and Run keys only the store's own value is removed, since the rest of
        // those keys belongs to others.
        DeleteRegistryValue(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue);
        DeleteRegistryValue(HKEY_CURRENT_USER, RunKey, SnugbarValue);
    }
    void TearDown() override { ReplaceSettings(before); }

    // The command expected in the Run key. With the Windows directory C:\windows it is "RunDLL32
    // C:\windows\Treelace.dll,Snugbar".
    static std::string LogonCommand()
    {
        char directory[MAX_PATH];
        GetWindowsDirectoryA(directory, MAX_PATH);
        std::string path = directory;
        // GetWindowsDirectoryA gives a trailing backslash only when Windows lies in a root
        // directory, so one is added in the usual case.
        if (path.back() != '\\')
            path += '\\';
        return "RunDLL32 " + path + "Treelace.dll,Snugbar";
    }

    // Every value the store writes, as the record says.
    static void ExpectSaved(const SettingsRecord& record, const char* what)
    {
        for (const FlagField& flag : Flags) {
            StoredValue value = QueryRegistryValue(HKEY_CURRENT_USER, SettingsKey, flag.name);
            EXPECT_TRUE(value.exists) << what << ": " << flag.name << " missing";
            EXPECT_EQ(value.type, DWORD(REG_BINARY)) << what << ": " << flag.name;
            // The type must be REG_BINARY with exactly four bytes, although loading also accepts
            // other types and a shorter value.
            EXPECT_EQ(value.data, NumberBytes(record.*flag.field, 4)) << what << ": " << flag.name;
        }
        StoredValue list = QueryRegistryValue(HKEY_CURRENT_USER, SettingsKey, ExtensionListValue);
        EXPECT_EQ(list.type, DWORD(REG_SZ)) << what;
        // TextBytes adds the terminator unless told otherwise, so the stored data must include it
        // as well.
        EXPECT_EQ(list.data, TextBytes(record.ExtensionList)) << what << ": ExtensionList «" << AsText(list) << "»";

        StoredValue delay = QueryRegistryValue(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue);
        EXPECT_EQ(delay.type, DWORD(REG_SZ)) << what;
        // The delay is a number in the record but decimal text in the registry: -5 is stored as
        // "-5".
        EXPECT_EQ(delay.data, TextBytes(std::to_string(record.MenuShowDelay))) << what << ": MenuShowDelay «"
                                                                               << AsText(delay) << "»";

        StoredValue handler = QueryRegistryValue(HKEY_CLASSES_ROOT, AllFilesHandlerKey, nullptr);
        // The handler key depends on both flags together. If either is 0, the whole key must be
        // gone, not just its default value.
        if (record.AssociateWithFiles && record.IncludeParent) {
            EXPECT_TRUE(handler.exists) << what << ": no handler key for all files";
            EXPECT_EQ(handler.type, DWORD(REG_SZ)) << what;
            EXPECT_EQ(handler.data, TextBytes(TreelaceClassIdText)) << what << ": handler «" << AsText(handler) << "»";
            // A class id in braces has 38 characters, and the terminator makes 39.
            EXPECT_EQ(handler.data.size(), 39u) << what;
        } else {
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, AllFilesHandlerKey)) << what << ": handler key left";
        }

        StoredValue logon = QueryRegistryValue(HKEY_CURRENT_USER, RunKey, SnugbarValue);
        // The logon entry exists exactly while StatusBarFitting is 1; a save with 0 has to remove
        // an earlier entry.
        if (record.StatusBarFitting == 1) {
            EXPECT_EQ(logon.type, DWORD(REG_SZ)) << what;
            EXPECT_EQ(logon.data, TextBytes(LogonCommand())) << what << ": Snugbar «" << AsText(logon) << "»";
        } else {
            EXPECT_FALSE(logon.exists) << what << ": Snugbar left as «" << AsText(logon) << "»";
        }
    }

    // Compares field by field, and the list as a string, so bytes behind the list's terminator
    // cannot make equal records differ.
    static void ExpectSameRecord(const SettingsRecord& expected, const SettingsRecord& seen, const char* what)
    {
        for (const FlagField& flag : Flags)
            EXPECT_EQ(seen.*flag.field, expected.*flag.field) << what << ": " << flag.name;
        EXPECT_STREQ(seen.ExtensionList, expected.ExtensionList) << what;
        EXPECT_EQ(seen.AllFiles, expected.AllFiles) << what;
        EXPECT_EQ(seen.MenuShowDelay, expected.MenuShowDelay) << what;
        EXPECT_EQ(seen.StatusBarFitting, expected.StatusBarFitting) << what;
    }

    SettingsRecord before;
};

TEST_F(SettingsStore, EmptyRegistryGivesDefaultsAndAnEmptyKey)
{
    // With nothing stored, loading must create the key itself but write no value, neither there
    // nor in the Desktop key. The checks below tell the two apart.
    LoadSettings();
    const SettingsRecord& s = Settings();
    for (const FlagField& flag : Flags)
        EXPECT_EQ(s.*flag.field, flag.defaultValue) << flag.name;
    EXPECT_STREQ(s.ExtensionList, "exe, com, bat");
    // The match list has a space before and after each extension and no commas, unlike the list
    // meant for display.
    EXPECT_STREQ(ExtensionMatchList(), " exe com bat ");
    EXPECT_EQ(s.AllFiles, 0u);
    EXPECT_EQ(s.MenuShowDelay, 1000);
    EXPECT_EQ(s.StatusBarFitting, 0u);

    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &key), ERROR_SUCCESS)
        << "the settings key was not created";
    char className[64] = "";
    // The counts start at 99 so that a failed query cannot pass for a key without subkeys and
    // values.
    DWORD classSize = sizeof className, subkeys = 99, values = 99;
    RegQueryInfoKeyA(key, className, &classSize, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(key);
    EXPECT_STREQ(className, "Treelace");
    EXPECT_EQ(subkeys, 0u);
    EXPECT_EQ(values, 0u) << "loading wrote values";
    EXPECT_FALSE(QueryRegistryValue(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue).exists) << "loading wrote MenuShowDelay";
}

TEST_F(SettingsStore, FlagsAreReadWhateverTheirType)
{
    // The size decides, not the type: up to four bytes are taken as the flag's number, while eight
    // bytes do not fit and leave the default.
    struct Case { const char* what; DWORD type; size_t size; uint32_t base; bool keepsDefault; } cases[] = {
        { "4-byte REG_DWORD", REG_DWORD, 4, 20, false },
        { "4-byte REG_BINARY", REG_BINARY, 4, 30, false },
        { "1-byte REG_BINARY", REG_BINARY, 1, 40, false },
        { "8-byte REG_BINARY, larger than the field", REG_BINARY, 8, 50, true },
    };
    for (const Case& c : cases) {
        // Each flag gets its own number, 20 to 24 in the first case, so two flags read into each
        // other's fields would show up.
        uint32_t value = c.base;
        for (const FlagField& flag : Flags)
            Store(HKEY_CURRENT_USER, SettingsKey, flag.name, c.type, NumberBytes(value++, c.size));
        // In the 1-byte case the registry supplies only the lowest byte. The field must still read
        // 40 and so on, so its other three bytes have to be zero.
        LoadSettings();
        value = c.base;
        for (const FlagField& flag : Flags) {
            // The numbers are counted on even where the default is expected, which keeps this loop
            // in step with the one that stored them.
            uint32_t expected = c.keepsDefault ? flag.defaultValue : value;
            EXPECT_EQ(Settings().*flag.field, expected) << c.what << ": " << flag.name;
            ++value;
        }
    }
}

TEST_F(SettingsStore, ExtensionListIsReadWhateverItsTypeAndEndsTerminated)
{
    std::string exes, matchExes;
    for (int i = 0; i < 51; ++i) {
        exes += "exe, ";
        matchExes += "exe ";
    }
    // 51 times the five characters "exe, " is 255, and "abcdX" brings it to 260. The last byte has
    // to give way to the terminator, so X is lost and "abcd" remains.
    std::string full = exes + "abcdX";   // 260 bytes, no terminator
    ASSERT_EQ(full.size(), 260u);

    // Loading tidies the list: "*.txt;*.doc" becomes "txt, doc", and a lone * sets AllFiles. An
    // empty list stays empty and does not fall back to the default, but 300 letters do, because
    // they do not fit the field.
    struct Case { const char* what; DWORD type; Bytes data; std::string list; std::string match; uint32_t allFiles; }
    cases[] = {
        { "text", REG_SZ, TextBytes("*.txt;*.doc"), "txt, doc", " txt doc ", 0 },
        { "all files", REG_SZ, TextBytes("exe *"), "exe, *", " exe * ", 1 },
        { "empty", REG_SZ, TextBytes(""), "", "  ", 0 },
        { "binary without terminator", REG_BINARY, TextBytes("txt", false), "txt", " txt ", 0 },
        { "260 bytes without terminator", REG_BINARY, TextBytes(full, false), exes + "abcd", " " + matchExes + "abcd ", 0 },
        { "longer than the field", REG_SZ, TextBytes(std::string(300, 'z')), "exe, com, bat", " exe com bat ", 0 },
    };

    for (const Case& c : cases) {
        Store(HKEY_CURRENT_USER, SettingsKey, ExtensionListValue, c.type, c.data);
        LoadSettings();
        const SettingsRecord& s = Settings();
        // This must hold before the list is turned into a string below, which would otherwise read
        // past the field. Hence ASSERT and not EXPECT.
        ASSERT_NE(std::memchr(s.ExtensionList, 0, sizeof s.ExtensionList), nullptr) << c.what << ": unterminated";
        EXPECT_EQ(std::string(s.ExtensionList), c.list) << c.what;
        // UseExtensions is 0 throughout this test, so the match list is built whether or not the
        // filter is in use.
        EXPECT_EQ(std::string(ExtensionMatchList()), c.match) << c.what;
        EXPECT_EQ(s.AllFiles, c.allFiles) << c.what;
    }
}

TEST_F(SettingsStore, MenuShowDelayIsReadAsDecimalText)
{
    // Leading blanks and a sign are accepted, and reading stops at the first character that is not
    // a digit: "\t 33 44" gives 33. Text without digits gives 0; only a missing value gives the
    // default of 1000.
    struct Case { const char* text; int32_t expected; } cases[] = {
        { "400", 400 }, { " 250ms", 250 }, { "ms", 0 }, { "", 0 }, { "-20", -20 }, { "+7", 7 }, { "\t 33 44", 33 },
        { nullptr, 1000 },   // missing
    };
    for (const Case& c : cases) {
        // The case before has left its text in the registry, so the missing value has to be made
        // by deleting it.
        if (c.text)
            Store(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, REG_SZ, TextBytes(c.text));
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue);
        LoadSettings();
        EXPECT_EQ(Settings().MenuShowDelay, c.expected) << "«" << (c.text ? c.text : "(missing)") << "»";
    }
    // a text larger than the 260-byte buffer is not read at all
    Store(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, REG_SZ, TextBytes("5" + std::string(300, ' ')));
    // The text is 302 bytes with its terminator and begins with 5. A result of 1000 rather than 5
    // shows that no part of it was used.
    LoadSettings();
    EXPECT_EQ(Settings().MenuShowDelay, 1000);
}

TEST_F(SettingsStore, AnySnugbarEntryEnablesStatusBarFitting)
{
    // Only the presence of the value counts. Another directory, an empty text and even the number
    // 0 all switch the fitting on.
    struct Case { const char* what; DWORD type; Bytes data; uint32_t expected; } cases[] = {
        { "another directory", REG_SZ, TextBytes("RunDLL32 D:\\Elsewhere\\Treelace.dll,Snugbar"), 1 },
        { "empty text", REG_SZ, TextBytes(""), 1 },
        { "a number", REG_DWORD, NumberBytes(0, 4), 1 },
    };
    for (const Case& c : cases) {
        Store(HKEY_CURRENT_USER, RunKey, SnugbarValue, c.type, c.data);
        LoadSettings();
        EXPECT_EQ(Settings().StatusBarFitting, c.expected) << c.what;
        // Loading again without the entry must set the field back to 0; a loader that only ever
        // set it to 1 would fail here.
        DeleteRegistryValue(HKEY_CURRENT_USER, RunKey, SnugbarValue);
        LoadSettings();
        EXPECT_EQ(Settings().StatusBarFitting, 0u) << "after removing " << c.what;
    }
}

TEST_F(SettingsStore, SavingUnchangedDefaultsWritesEveryValue)
{
    LoadSettings();
    // Nothing was edited after loading, yet the save must still write the flags, the list and the
    // delay, and create the handler key.
    SaveSettings();
    ExpectSaved(Settings(), "defaults");
    // Copied before the reload, because afterwards Settings() gives the newly loaded record and
    // the comparison would be with itself.
    SettingsRecord saved = Settings();
    LoadSettings();
    ExpectSameRecord(saved, Settings(), "defaults reloaded");
}

TEST_F(SettingsStore, SavingFollowsTheFlagsForTheHandlerKeyAndLogonEntry)
{
    // The rows cover the four combinations of associate and parent, with the fitting both on and
    // off. The delays include 0 and a negative number, the lists an empty one and a lone *.
    struct Case { uint32_t associate, parent, fitting; int32_t delay; const char* list; } cases[] = {
        { 1, 1, 1, 250, "*.txt;*.doc" },
        { 1, 0, 0, 0, "exe" },
        { 0, 1, 1, -5, "" },
        { 0, 0, 0, 1000, "*" },
        { 1, 1, 0, 400, "exe, com, bat" },
    };
    for (const Case& c : cases) {
        // start from the opposite of what the save must leave
        bool handlerWanted = c.associate && c.parent;
        // A save that did nothing would pass if the registry already looked right, so the handler
        // key and logon entry are removed where they are wanted and filled with "stale" where they
        // are not.
        if (handlerWanted)
            DeleteRegistryTree(HKEY_CLASSES_ROOT, AllFilesHandlerKey);
        else
            Store(HKEY_CLASSES_ROOT, AllFilesHandlerKey, nullptr, REG_SZ, TextBytes("stale"));
        if (c.fitting == 1)
            DeleteRegistryValue(HKEY_CURRENT_USER, RunKey, SnugbarValue);
        else
            Store(HKEY_CURRENT_USER, RunKey, SnugbarValue, REG_SZ, TextBytes("stale"));

        SettingsRecord edited;
        edited.IncludeShortcuts = 0;
        edited.HiddenFolders = c.parent;
        edited.IncludeParent = c.parent;
        edited.AssociateWithFiles = c.associate;
        edited.UseExtensions = 1;
        // AllFiles is left alone, since ReplaceSettings derives it from the list.
        std::strcpy(edited.ExtensionList, c.list);
        edited.MenuShowDelay = c.delay;
        edited.StatusBarFitting = c.fitting;
        ReplaceSettings(edited);
        SaveSettings();

        std::string what = "associate " + std::to_string(c.associate) + " parent " + std::to_string(c.parent)
            + " fitting " + std::to_string(c.fitting);
        // The check uses Settings() and not edited, because ReplaceSettings tidies the list: the
        // first row is saved as "txt, doc", not as "*.txt;*.doc".
        ExpectSaved(Settings(), what.c_str());
        SettingsRecord saved = Settings();
        LoadSettings();
        ExpectSameRecord(saved, Settings(), (what + ", reloaded").c_str());
    }
}

TEST_F(SettingsStore, ReplacingKeepsEarlierRecordsIntactForTheirReaders)
{
    SettingsRecord first;
    first.UseExtensions = 1;
    std::strcpy(first.ExtensionList, "*.txt;*.doc");
    ReplaceSettings(first);
    // A reference and a bare pointer on purpose: they stand for a reader that is still at work
    // while the settings are replaced, so the old record and match list must stay valid and
    // unchanged.
    const SettingsRecord& held = Settings();
    const char* heldMatch = ExtensionMatchList();
    EXPECT_STREQ(held.ExtensionList, "txt, doc");
    EXPECT_TRUE(ItemPassesFilter("notes.txt", 0x40000000));

    SettingsRecord second = first;
    // The second record differs from the first in the fields checked on held below, so overwriting
    // the old record in place would be noticed.
    second.IncludeShortcuts = 0;
    std::strcpy(second.ExtensionList, "exe *");
    second.AllFiles = 0;   // derived again from the list
    ReplaceSettings(second);

    EXPECT_STREQ(Settings().ExtensionList, "exe, *");
    EXPECT_STREQ(ExtensionMatchList(), " exe * ");
    EXPECT_EQ(Settings().AllFiles, 1u);
    // README has no extension and can only pass through the * of the new list.
    EXPECT_TRUE(ItemPassesFilter("README", 0x40000000)) << "the filter still reads the old settings";
    // a reader that took the old record and match list still has both unchanged
    EXPECT_STREQ(held.ExtensionList, "txt, doc");
    EXPECT_EQ(held.IncludeShortcuts, 1u);
    EXPECT_EQ(held.AllFiles, 0u);
    EXPECT_STREQ(heldMatch, " txt doc ");
}

// Keys the user may read but not change, as an administrator's lock on the
// Run key or the settings key makes them.
TEST_F(SettingsStore, KeysThatMayOnlyBeReadAreReadAllTheSame)
{
    // The values differ from the defaults, so a load that gave up on a locked key would show.
    // Storing them also creates the settings key, which must exist before the lock.
    Store(HKEY_CURRENT_USER, SettingsKey, UseExtensionsValue, REG_BINARY, NumberBytes(1, 4));
    Store(HKEY_CURRENT_USER, SettingsKey, IncludeShortcutsValue, REG_BINARY, NumberBytes(0, 4));
    Store(HKEY_CURRENT_USER, SettingsKey, ExtensionListValue, REG_SZ, TextBytes("txt, doc"));
    Store(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, REG_SZ, TextBytes("250"));
    Store(HKEY_CURRENT_USER, RunKey, SnugbarValue, REG_SZ, TextBytes(LogonCommand()));
    int refusals = 0;
    {
        // The lock covers the load alone. The refusal count is taken inside the block, while the
        // object still exists.
        ReadOnlyRegistry locked;
        ASSERT_TRUE(locked.Installed()) << "the registry calls could not be taken over";
        LoadSettings();
        refusals = locked.Refusals();
    }
    const SettingsRecord& s = Settings();
    // A refused request for write access followed by a second try with read access would load the
    // right values too; the count rules that out.
    EXPECT_EQ(refusals, 0) << "loading asked for more than reading";
    EXPECT_EQ(s.UseExtensions, 1u);
    EXPECT_EQ(s.IncludeShortcuts, 0u);
    EXPECT_STREQ(s.ExtensionList, "txt, doc");
    EXPECT_EQ(s.MenuShowDelay, 250);
    EXPECT_EQ(s.StatusBarFitting, 1u) << "the locked Run key's entry was not seen";
}

TEST(AppendBackslash, AddsOneOnlyWhereMissing)
{
    // An empty path stays empty; a backslash there would turn it into the root directory.
    struct Case { const char* path; const char* expected; } cases[] = {
        { "C:\\WINDOWS", "C:\\WINDOWS\\" },
        { "C:\\", "C:\\" },
        { "a", "a\\" },
        { "\\\\server\\share\\", "\\\\server\\share\\" },
        { "", "" },
    };
    for (const Case& c : cases) {
        char buffer[32];
        // The filler makes a stray write visible, since the byte after the terminator must still
        // be #.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.path);
        EXPECT_EQ(AppendBackslash(buffer), buffer) << c.path;
        EXPECT_STREQ(buffer, c.expected) << "«" << c.path << "»";
        // For "a" the result takes bytes 0 and 1 and the terminator byte 2, so byte 3 is checked.
        EXPECT_EQ(buffer[std::strlen(c.expected) + 1], '#') << "wrote past the terminator for «" << c.path << "»";
    }
}

// The replaced system functions have no argument for a context, so what they saw is left in
// globals for the tests to read.
std::atomic<int> RestartCalls{ 0 };
std::atomic<UINT> RestartFlags{ 0 };
std::atomic<DWORD> RestartReason{ 0 };

// Reports success without ending the session, so the caller carries on as if the restart had
// begun.
BOOL WINAPI StandInExitWindowsEx(UINT flags, DWORD reason)
{
    ++RestartCalls;
    RestartFlags = flags;
    RestartReason = reason;
    return TRUE;
}

using OpenProcessTokenFunction = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using CloseHandleFunction = BOOL(WINAPI*)(HANDLE);
// The functions that the tracking versions pass their calls on to. RestartPrompt::SetUp fills them
// in.
std::atomic<OpenProcessTokenFunction> RealOpenProcessToken{ nullptr };
std::atomic<CloseHandleFunction> RealCloseHandle{ nullptr };
std::atomic<HANDLE> OpenedToken{ nullptr };
std::atomic<bool> TokenClosed{ false };

BOOL WINAPI TrackingOpenProcessToken(HANDLE process, DWORD access, PHANDLE token)
{
    BOOL opened = RealOpenProcessToken.load()(process, access, token);
    if (opened) {
        OpenedToken = *token;
        // Tracking follows the token opened last; the close of an earlier one no longer counts.
        TokenClosed = false;
    }
    return opened;
}

BOOL WINAPI TrackingCloseHandle(HANDLE handle)
{
    // OpenedToken is null until a token is opened, so closing a null handle must not count as
    // closing it. The call is passed on in either case.
    if (handle && handle == OpenedToken.load())
        TokenClosed = true;
    return RealCloseHandle.load()(handle);
}

constexpr int MessageTextId = 0xFFFF;
constexpr int MessageIconId = 0x0440;
constexpr DWORD PromptTimeoutMs = 10000;

// AnswerPrompt fills in the first four members on its own thread, and Propose the two token
// members on the test's thread. If no prompt appears, found stays false and the first four keep
// their defaults.
struct SeenPrompt {
    bool found = false;
    std::string text;
    std::vector<int> buttons;
    HICON icon = nullptr;
    bool tokenOpened = false;
    bool tokenClosed = false;
};

// Window class and caption may match a box of another process, so the search goes on from each
// match until one is visible and belongs to this process.
HWND FindPrompt()
{
    for (HWND window = FindWindowExA(nullptr, nullptr, "#32770", "Treelace"); window;
         window = FindWindowExA(nullptr, window, "#32770", "Treelace")) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == GetCurrentProcessId() && IsWindowVisible(window))
            return window;
    }
    return nullptr;
}

// Waits for the prompt, reads it and answers it. A Yes is only ever given
// while ExitWindowsEx is replaced by the stand-in.
void AnswerPrompt(int answer, SeenPrompt* seen)
{
    HWND box = nullptr;
    // After the timeout nothing is written to seen, and the test reports the missing prompt
    // through found.
    if (!WaitFor([&] { return (box = FindPrompt()) != nullptr; }, PromptTimeoutMs))
        return;
    seen->found = true;
    char text[2048] = "";
    GetDlgItemTextA(box, MessageTextId, text, sizeof text);
    seen->text = text;
    // The buttons are listed in the order of this loop, not as they stand on screen, so Yes and No
    // are expected as IDYES, IDNO.
    for (int id : { IDOK, IDCANCEL, IDYES, IDNO }) {
        HWND button = GetDlgItem(box, id);
        if (button && IsWindowVisible(button))
            seen->buttons.push_back(id);
    }
    seen->icon = reinterpret_cast<HICON>(SendDlgItemMessageA(box, MessageIconId, STM_GETICON, 0, 0));
    // The answer comes last, because the box closes on it and its controls can no longer be read.
    // It is posted, so this thread does not wait for the box to handle it.
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
}

const std::string RestartNeeded =
    "You must restart your computer before the new settings will take effect.";
const std::string RestartQuestion = RestartNeeded + "\n\nDo you want to restart your computer now?";

// A result of 0 can mean a disabled privilege, one missing from the token or a failed query. Only
// present tells whether the privilege is there.
DWORD ShutdownPrivilegeAttributes(bool* present)
{
    *present = false;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    BYTE buffer[4096];
    DWORD size = 0;
    LUID shutdown = {};
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &shutdown);
    DWORD attributes = 0;
    if (GetTokenInformation(token, TokenPrivileges, buffer, sizeof buffer, &size)) {
        auto* privileges = reinterpret_cast<TOKEN_PRIVILEGES*>(buffer);
        // A privilege's number is assigned by the running system, so it is looked up by name and
        // compared in both halves.
        for (DWORD i = 0; i < privileges->PrivilegeCount; ++i)
            if (privileges->Privileges[i].Luid.LowPart == shutdown.LowPart
                && privileges->Privileges[i].Luid.HighPart == shutdown.HighPart) {
                *present = true;
                attributes = privileges->Privileges[i].Attributes;
            }
    }
    CloseHandle(token);
    return attributes;
}

// 0 disables the privilege and can be reversed; SE_PRIVILEGE_REMOVED takes it out of the token for
// the rest of the process.
bool SetShutdownPrivilege(DWORD attributes)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token))
        return false;
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = attributes;
    LookupPrivilegeValueA(nullptr, "SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    SetLastError(ERROR_SUCCESS);
    // AdjustTokenPrivileges returns TRUE even if the token lacks the privilege and tells so only
    // through the last error. That is read before CloseHandle can change it.
    bool done = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return done;
}

constexpr char ChildVariable[] = "TREELACE_SETTINGS_CHILD";
// Differs from the 0 and 1 that googletest's own run returns, so a child that ends without
// reaching its last line is not taken for a pass.
constexpr DWORD ChildPassed = 42;
constexpr DWORD ChildTimeoutMs = 60000;

// The restart prompt, with ExitWindowsEx replaced so that no answer can end
// the session, and the token handle followed to its close.
class RestartPrompt : public ::testing::Test {
protected:
    void SetUp() override
    {
        AttachLibraryCode();
        wasNT = IsNT;
        RestartCalls = 0;
        // The tracking functions call through these pointers, so they must be set before a prompt
        // is proposed.
        RealOpenProcessToken = reinterpret_cast<OpenProcessTokenFunction>(openToken.Original());
        RealCloseHandle = reinterpret_cast<CloseHandleFunction>(closeHandle.Original());
        // A fatal failure in SetUp keeps the test body from running, so Yes is never pressed while
        // the real ExitWindowsEx is in place.
        ASSERT_TRUE(restart.Installed()) << "ExitWindowsEx could not be replaced; not showing the prompt";
        ASSERT_TRUE(openToken.Installed());
        ASSERT_TRUE(closeHandle.Installed());
    }
    void TearDown() override { IsNT = wasNT; }

    // Shows the prompt on the test's thread while a second thread answers it, then returns what
    // both saw.
    SeenPrompt Propose(int answer)
    {
        SeenPrompt seen;
        // Cleared for each call, since one test proposes twice and expects the second prompt to
        // open no token. It also drops what the privilege helpers may have left here.
        OpenedToken = nullptr;
        TokenClosed = false;
        // The thread has to start first: ProposeRestart does not return until its message box is
        // answered.
        std::thread driver(AnswerPrompt, answer, &seen);
        ProposeRestart();
        seen.tokenOpened = OpenedToken.load() != nullptr;
        seen.tokenClosed = TokenClosed.load();
        // seen is written by the other thread through a pointer, so it may be returned only after
        // the join.
        driver.join();
        return seen;
    }

    // As members, the replacements are made when the fixture is constructed, which is before SetUp
    // checks them.
    ImportPatch restart{ "user32.dll", "ExitWindowsEx", reinterpret_cast<void*>(StandInExitWindowsEx) };
    ImportPatch openToken{ "advapi32.dll", "OpenProcessToken", reinterpret_cast<void*>(TrackingOpenProcessToken) };
    ImportPatch closeHandle{ "kernel32.dll", "CloseHandle", reinterpret_cast<void*>(TrackingCloseHandle) };
    bool wasNT = false;
};

TEST_F(RestartPrompt, AsksWithThePrivilegeEnabledAndDoesNothingOnNo)
{
    // Starting from a disabled privilege means that finding it enabled below is the work of
    // ProposeRestart.
    ASSERT_TRUE(SetShutdownPrivilege(0)) << "could not start with the privilege disabled";
    IsNT = true;
    SeenPrompt seen = Propose(IDNO);
    ASSERT_TRUE(seen.found) << "no message box captioned Treelace appeared";
    EXPECT_EQ(seen.text, RestartQuestion);
    EXPECT_EQ(seen.buttons, (std::vector<int>{ IDYES, IDNO }));
    // System icons loaded with a null instance are shared, so the same icon gives the same handle
    // and the handles can be compared.
    EXPECT_EQ(seen.icon, LoadIconA(nullptr, IDI_QUESTION)) << "not the question icon";
    EXPECT_EQ(RestartCalls.load(), 0) << "No restarted";
    bool present = false;
    // A privilege missing from the token gives 0 here and fails as well, so present needs no check
    // of its own.
    EXPECT_TRUE(ShutdownPrivilegeAttributes(&present) & SE_PRIVILEGE_ENABLED) << "privilege not enabled";
    EXPECT_TRUE(seen.tokenOpened) << "the process token was never opened";
    EXPECT_TRUE(seen.tokenClosed) << "the token handle was left open";
}

TEST_F(RestartPrompt, RestartsOnYes)
{
    IsNT = true;
    SeenPrompt seen = Propose(IDYES);
    ASSERT_TRUE(seen.found) << "no message box captioned Treelace appeared";
    EXPECT_EQ(seen.text, RestartQuestion);
    // Exactly one call, with EWX_REBOOT alone and no forcing flag.
    EXPECT_EQ(RestartCalls.load(), 1);
    EXPECT_EQ(RestartFlags.load(), UINT(EWX_REBOOT));
    EXPECT_EQ(RestartReason.load(), 0u);
}

// Removing the privilege cannot be undone, so this runs in a fresh copy of
// this program.
TEST_F(RestartPrompt, WarnsWhenTheShutdownPrivilegeCannotBeEnabled)
{
    // Without the variable this is the parent: it runs the same test again in a child process that
    // has it set, and judges only the exit code.
    if (!std::getenv(ChildVariable)) {
        EXPECT_EQ(RunCurrentTestInFreshCopy(ChildVariable, ChildTimeoutMs), ChildPassed)
            << "the child's checks failed or it hung (see its output above)";
        return;
    }

    ASSERT_TRUE(SetShutdownPrivilege(SE_PRIVILEGE_REMOVED)) << "could not remove the shutdown privilege";
    // Starts as true so that the check below passes only if the helper has set it to false.
    bool present = true;
    ShutdownPrivilegeAttributes(&present);
    ASSERT_FALSE(present) << "the shutdown privilege is still in the token";

    IsNT = true;
    // The warning offers OK alone, so that is the answer to send; the text must be the statement
    // without the question.
    SeenPrompt warning = Propose(IDOK);
    EXPECT_TRUE(warning.found) << "no message box captioned Treelace appeared";
    EXPECT_EQ(warning.text, RestartNeeded);
    EXPECT_EQ(warning.buttons, std::vector<int>{ IDOK });
    EXPECT_EQ(warning.icon, LoadIconA(nullptr, IDI_WARNING)) << "not the warning icon";
    EXPECT_EQ(RestartCalls.load(), 0);
    EXPECT_TRUE(warning.tokenOpened) << "the process token was never opened";
    EXPECT_TRUE(warning.tokenClosed) << "the token handle was left open";

    // Windows 95 and 98 have no privileges: the question is asked regardless
    IsNT = false;
    SeenPrompt question = Propose(IDNO);
    EXPECT_TRUE(question.found) << "no message box captioned Treelace appeared";
    EXPECT_EQ(question.text, RestartQuestion);
    EXPECT_EQ(question.buttons, (std::vector<int>{ IDYES, IDNO }));
    EXPECT_FALSE(question.tokenOpened) << "the token was opened on Windows 9x";
    EXPECT_EQ(RestartCalls.load(), 0);

    // Put back here because ExitProcess below would skip TearDown.
    IsNT = wasNT;
    std::fflush(stdout);
    // After a failure the child returns to googletest, whose exit code is not 42, and the parent's
    // check fails. After a pass it leaves at once, hence the flush above. That also skips the
    // child's RegistryPlaces::TearDown, while the parent's still runs.
    if (!HasFailure())
        ExitProcess(ChildPassed);
}

} // namespace
