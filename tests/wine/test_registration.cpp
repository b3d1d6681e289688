// Self-registration of the real library, directly and through regsvr32.
#include "base/registry_names.h"
#include "tests/support/child_process.h"
#include "tests/support/import_patch.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <olectl.h>
#include <atomic>
#include <cctype>
#include <string>

namespace {

// Puts the library's registration into the registry and takes it out again, through the library's
// exports and through regsvr32, and compares the keys after each step. ExpectRegistered and
// ExpectUnregistered describe the two states that the tests move between. One test swaps the
// registry's deletion calls for refusing ones and expects the failure to be reported. The last
// test stores settings first, because they decide about the handler for all files. The tests share
// one registry, so each of them ends unregistered.
constexpr DWORD RegsvrDeadlineMs = 60000;

std::string Lower(std::string text)
{
    // The cast matters for paths with characters above 127: as a plain char they can be negative,
    // which std::tolower does not accept.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The handler for all files is not looked at here, since its presence depends on the stored
// settings. A failed ASSERT leaves this helper but not the calling test, which goes on to its
// unregistering step.
void ExpectRegistered(const std::string& libraryPath)
{
    std::string value;
    ASSERT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, ServerKey, nullptr, value)) << "InProcServer32 missing";
    EXPECT_EQ(Lower(value), Lower(libraryPath));
    ASSERT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, ServerKey, ThreadingModelValue, value));
    EXPECT_EQ(value, "Apartment");
    ASSERT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, FolderHandlerKey, nullptr, value));
    EXPECT_EQ(value, TreelaceClassIdText);
    // In the approved list the class id is the name of the value, so finding it is enough; its
    // data is not compared.
    ASSERT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, ApprovedKey, TreelaceClassIdText, value)) << "not approved";
}

void ExpectUnregistered()
{
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, ClassKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, FolderHandlerKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, AllFilesHandlerKey));
    std::string value;
    // Just the value named by the class id has to be gone. The key around it is not tested and may
    // stay.
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, ApprovedKey, TreelaceClassIdText, value));
}

TEST(Registration, ExportsWriteAndRemoveTheKeys)
{
    using RegisterFn = HRESULT(STDAPICALLTYPE*)();
    HMODULE library = LoadTreelace();
    ASSERT_NE(library, nullptr);
    auto registerServer = ExportOf<RegisterFn>(library, "DllRegisterServer");
    auto unregisterServer = ExportOf<RegisterFn>(library, "DllUnregisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_NE(unregisterServer, nullptr);

    ASSERT_EQ(registerServer(), S_OK);
    ExpectRegistered(BuildPath("TREELACE_DLL"));
    ASSERT_EQ(unregisterServer(), S_OK);
    ExpectUnregistered();
    // unregistering twice is harmless
    EXPECT_EQ(unregisterServer(), S_OK);
    FreeLibrary(library);
}

TEST(Registration, Regsvr32RegistersAndUnregisters)
{
    std::string dll = BuildPath("TREELACE_DLL");
    // The quotes keep a path with spaces in one argument, and /s suppresses the message box that
    // would otherwise wait for a click until the deadline.
    ASSERT_EQ(RunToEnd("regsvr32.exe /s \"" + dll + "\"", RegsvrDeadlineMs), 0u);
    ExpectRegistered(dll);
    ASSERT_EQ(RunToEnd("regsvr32.exe /s /u \"" + dll + "\"", RegsvrDeadlineMs), 0u);
    ExpectUnregistered();
}

// Keys and values the caller may not delete (a user without rights to the
// classes root or the machine's keys): the system refuses the deletion of
// what exists and reports what does not.
using DeleteKeyFunction = LONG(WINAPI*)(HKEY, LPCSTR);
using DeleteValueFunction = LONG(WINAPI*)(HKEY, LPCSTR);
DeleteKeyFunction SystemDeleteKey;
DeleteValueFunction SystemDeleteValue;
std::atomic<int> RefusedDeletions{ 0 };

LONG WINAPI RefusingDeleteKey(HKEY root, LPCSTR path)
{
    // Existence is tested first, so that a missing key still reaches the system's function and
    // yields its own error code. Refusing everything would make "nothing to remove" look like "not
    // allowed".
    if (RegistryKeyExists(root, path)) {
        ++RefusedDeletions;
        return ERROR_ACCESS_DENIED;
    }
    return SystemDeleteKey(root, path);
}

LONG WINAPI RefusingDeleteValue(HKEY key, LPCSTR name)
{
    // With null for all outputs this call just tells whether the value exists.
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        ++RefusedDeletions;
        return ERROR_ACCESS_DENIED;
    }
    return SystemDeleteValue(key, name);
}

// The refusal for the scope of a test.
class DeletionsRefused {
public:
    // The patches are members and therefore in place before this body runs. The original addresses
    // must be stored here, before the first deletion, because both replacements forward to them.
    DeletionsRefused()
    {
        SystemDeleteKey = reinterpret_cast<DeleteKeyFunction>(deleteKey.Original());
        SystemDeleteValue = reinterpret_cast<DeleteValueFunction>(deleteValue.Original());
        RefusedDeletions = 0;
    }
    bool Installed() const { return deleteKey.Installed() && deleteValue.Installed(); }

private:
    ImportPatch deleteKey{ "advapi32.dll", "RegDeleteKeyA", reinterpret_cast<void*>(RefusingDeleteKey) };
    ImportPatch deleteValue{ "advapi32.dll", "RegDeleteValueA", reinterpret_cast<void*>(RefusingDeleteValue) };
};

// regsvr32 and setup programs read the answer: keys left in place are no
// removal, while keys that are not there are nothing to remove.
TEST(Registration, UnregisteringWithoutRightsReportsTheFailure)
{
    using RegisterFn = HRESULT(STDAPICALLTYPE*)();
    AttachLibraryCode();
    HMODULE library = LoadTreelace();
    ASSERT_NE(library, nullptr);
    auto registerServer = ExportOf<RegisterFn>(library, "DllRegisterServer");
    ASSERT_NE(registerServer, nullptr);
    ASSERT_EQ(registerServer(), S_OK);
    HRESULT refused = S_OK;
    {
        DeletionsRefused refusal;
        ASSERT_TRUE(refusal.Installed()) << "the registry calls could not be taken over";
        // This calls the code linked into the test, not the export of the loaded library, although
        // that library wrote the keys. Both work on the same registry entries.
        refused = DllUnregisterServer();
        EXPECT_GT(RefusedDeletions.load(), 0) << "no deletion was refused";
        ExpectRegistered(BuildPath("TREELACE_DLL"));
    }
    EXPECT_TRUE(FAILED(refused)) << "the registration stayed, and the answer was 0x" << std::hex << refused;
    // The patches went with the scope above, so the same call can now delete what it had to leave.
    EXPECT_EQ(DllUnregisterServer(), S_OK);
    ExpectUnregistered();
    {
        DeletionsRefused refusal;
        EXPECT_EQ(DllUnregisterServer(), S_OK) << "nothing was left to remove";
        // A count of 0 shows that S_OK came from missing keys and not from ignored refusals.
        EXPECT_EQ(RefusedDeletions.load(), 0);
    }
    FreeLibrary(library);
}

// Writes the flag as four bytes of REG_BINARY; 1 is stored as 01 00 00 00.
void StoreFlag(const char* name, DWORD value)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// The options dialog shows "Associate with files" from the stored settings
// (on when nothing is stored): registration enters the handler for all files
// exactly when the settings would, so that the box matches the menus.
TEST(Registration, WritesTheAllFilesHandlerAsTheStoredSettingsAsk)
{
    struct Case {
        const char* stored;
        int associateWithFiles;   // -1: not stored
        int includeParent;
        bool handlerWritten;
    } cases[] = {
        { "nothing (defaults)", -1, -1, true },
        { "both on", 1, 1, true },
        { "associate off", 0, 1, false },
        { "parent folder off", 1, 0, false },
    };
    std::string dll = BuildPath("TREELACE_DLL");
    for (const Case& c : cases) {
        // Each case starts from empty settings, so that a flag of the case before cannot stand in
        // for one marked -1.
        DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKey);
        if (c.associateWithFiles >= 0)
            StoreFlag(AssociateWithFilesValue, DWORD(c.associateWithFiles));
        if (c.includeParent >= 0)
            StoreFlag(IncludeParentValue, DWORD(c.includeParent));
        // a key left from before must go when the settings do not ask for it
        HKEY stale;
        // This key gets no default value. Where the handler is wanted, registration has to fill it
        // in; where it is not, the whole key has to disappear.
        RegCreateKeyExA(HKEY_CLASSES_ROOT, AllFilesHandlerKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &stale, nullptr);
        RegCloseKey(stale);

        ASSERT_EQ(RunToEnd("regsvr32.exe /s \"" + dll + "\"", RegsvrDeadlineMs), 0u) << c.stored;
        std::string handler;
        bool written = ReadRegistryString(HKEY_CLASSES_ROOT, AllFilesHandlerKey, nullptr, handler);
        EXPECT_EQ(written, c.handlerWritten) << "stored: " << c.stored;
        if (c.handlerWritten) {
            EXPECT_EQ(handler, TreelaceClassIdText) << c.stored;
        } else {
            // Reading the default value also fails on the empty key made above, so the key itself
            // must be checked to prove its removal.
            EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, AllFilesHandlerKey)) << c.stored;
        }
        ASSERT_EQ(RunToEnd("regsvr32.exe /s /u \"" + dll + "\"", RegsvrDeadlineMs), 0u) << c.stored;
        ExpectUnregistered();
    }
    DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKey);
}

} // namespace
