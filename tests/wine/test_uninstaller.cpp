// TLUninst.exe run as its own process, its windows answered from the test:
// what it removes, what it leaves, what it says and how it ends, under the
// token of an administrator, of one without the shutdown privilege and of a
// user who is no administrator, on Windows NT and on Windows 98.
#include "tests/wine/uninstall_fixture.h"

using namespace uninstall_test;

namespace {

constexpr char ProgramDefaultsKey[] = "Software\\Wine\\AppDefaults\\TLUninst.exe";

constexpr char RemovedText[] =
    "Treelace has been successfully removed. You must restart your computer to complete Uninstall.";
constexpr char QuestionText[] =
    "Treelace has been successfully removed. You must restart your computer to complete Uninstall."
    "\n\nDo you want to restart your computer now?";
constexpr char NotAdministratorText[] = "You must have Administrator Privileges to uninstall Treelace!";
constexpr char ConfirmationFailedText[] =
    "The Treelace Uninstall window could not be shown. Nothing has been removed.";

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle(handle) {}
    ~OwnedHandle()
    {
        if (handle)
            CloseHandle(handle);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    HANDLE get() const { return handle; }

private:
    HANDLE handle;
};

// This process's token with the Administrators group made deny-only and/or
// the shutdown privilege taken away.
HANDLE RestrictedToken(bool denyAdministrators, bool withoutShutdownPrivilege)
{
    HANDLE own = nullptr, restricted = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &own))
        return nullptr;
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                             &administrators);
    SID_AND_ATTRIBUTES deny = { administrators, 0 };
    LUID_AND_ATTRIBUTES shutdown = {};
    LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &shutdown.Luid);
    CreateRestrictedToken(own, 0, denyAdministrators ? 1 : 0, &deny, withoutShutdownPrivilege ? 1 : 0, &shutdown, 0,
                          nullptr, &restricted);
    FreeSid(administrators);
    CloseHandle(own);
    return restricted;
}

void PutWord(std::vector<BYTE>& bytes, WORD word)
{
    bytes.push_back(BYTE(word));
    bytes.push_back(BYTE(word >> 8));
}

void PutDword(std::vector<BYTE>& bytes, DWORD dword)
{
    PutWord(bytes, WORD(dword));
    PutWord(bytes, WORD(dword >> 16));
}

void PutText(std::vector<BYTE>& bytes, const char* text)
{
    for (; *text; ++text)
        PutWord(bytes, BYTE(*text));
    PutWord(bytes, 0);
}

// A dialog template whose one control is of a class no one has registered,
// so that the system cannot create it.
std::vector<BYTE> UncreatableDialogTemplate()
{
    std::vector<BYTE> bytes;
    PutDword(bytes, WS_POPUP | WS_CAPTION);
    PutDword(bytes, 0);
    PutWord(bytes, 1);
    for (WORD coordinate : { 0, 0, 100, 50 })
        PutWord(bytes, coordinate);
    PutWord(bytes, 0); // no menu
    PutWord(bytes, 0); // the dialog class
    PutText(bytes, "Treelace Uninstall");
    while (bytes.size() % sizeof(DWORD))
        bytes.push_back(0);
    PutDword(bytes, WS_CHILD | WS_VISIBLE);
    PutDword(bytes, 0);
    for (WORD coordinate : { 5, 5, 50, 14 })
        PutWord(bytes, coordinate);
    PutWord(bytes, HeaderTextId);
    PutText(bytes, "TreelaceNoSuchClass");
    PutText(bytes, "");
    PutWord(bytes, 0); // no creation data
    return bytes;
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

bool ConfirmationDialogCanBeCreated(const std::string& program)
{
    HMODULE resources = LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!resources)
        return false;
    HWND dialog = CreateDialogParamA(resources, MAKEINTRESOURCEA(ConfirmDialogId), nullptr, QuietDialogProc, 0);
    if (dialog)
        DestroyWindow(dialog);
    FreeLibrary(resources);
    return dialog != nullptr;
}

BOOL CALLBACK KeepLanguage(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found)
{
    *reinterpret_cast<WORD*>(found) = language;
    return FALSE;
}

// A copy of the program whose confirmation dialog cannot be created.
std::string CopyWithUncreatableDialog(const std::string& program)
{
    std::string copy = FreshFixtureFolder("uninstaller-damaged") + "\\TLUninst.exe";
    if (!CopyFileA(program.c_str(), copy.c_str(), FALSE))
        return {};
    WORD language = 0;
    if (HMODULE resources = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
        EnumResourceLanguagesA(resources, RT_DIALOG, MAKEINTRESOURCEA(ConfirmDialogId), KeepLanguage,
                               reinterpret_cast<LONG_PTR>(&language));
        FreeLibrary(resources);
    }
    std::vector<BYTE> uncreatable = UncreatableDialogTemplate();
    HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
    if (!update)
        return {};
    UpdateResourceA(update, RT_DIALOG, MAKEINTRESOURCEA(ConfirmDialogId), language, uncreatable.data(),
                    DWORD(uncreatable.size()));
    return EndUpdateResourceA(update, FALSE) ? copy : std::string();
}

void ExpectOnlyBox(const UninstallRun& run, const char* text, const std::vector<int>& buttons)
{
    ASSERT_EQ(run.boxes.size(), 1u) << Describe(run);
    EXPECT_EQ(run.boxes[0].text, text);
    EXPECT_EQ(run.boxes[0].buttons, buttons) << Describe(run);
}

const std::vector<int> YesNo = { IDYES, IDNO };
const std::vector<int> OkOnly = { IDOK };

// The removals in their order are seen from outside through the one order
// that matters: "InProcServer32" goes before its class key, so the class key
// (which would still have a subkey otherwise) goes too.
TEST_F(Uninstaller, OkRemovesEveryEntryAndAsksToRestart)
{
    UninstallRun run = RunUninstaller(program, DialogAnswer::Ok);

    EXPECT_TRUE(run.finished && run.dialogSeen) << Describe(run);
    EXPECT_EQ(run.exitCode, ExitDone) << Describe(run);
    ExpectOnlyBox(run, QuestionText, YesNo);
    ExpectRegistrationRemoved();
    ExpectNeighboursKept();
}

// A settings key with a subkey cannot be removed on Windows NT: it stays with
// everything in it, the rest goes, and a second run finds nothing more to do.
TEST_F(Uninstaller, SettingsWithSubkeyStayAndSecondRunRemovesNothingFurther)
{
    ASSERT_TRUE(SetValue({ HKEY_CURRENT_USER, SettingsSubkey, "Note", "kept" }));
    std::string settingsBefore = DescribeKey(HKEY_CURRENT_USER, SettingsKey);

    UninstallRun first = RunUninstaller(program, DialogAnswer::Ok);
    EXPECT_EQ(first.exitCode, ExitDone) << Describe(first);
    ExpectOnlyBox(first, QuestionText, YesNo);
    EXPECT_EQ(DescribeKey(HKEY_CURRENT_USER, SettingsKey), settingsBefore);
    std::string note;
    EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, SettingsSubkey, "Note", note) && note == "kept") << note;
    for (const char* key : { FolderHandlerKey, AllFilesHandlerKey, ClassKey })
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_FALSE(ValueExists(HKEY_CURRENT_USER, RunKey, SnugbarValue));
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, InstalledProgramKey));
    ExpectNeighboursKept();

    RegistrySnapshot afterFirst = TakeSnapshot();
    UninstallRun second = RunUninstaller(program, DialogAnswer::Ok);
    EXPECT_TRUE(second.dialogSeen) << Describe(second);
    EXPECT_EQ(second.exitCode, ExitDone) << Describe(second);
    ExpectOnlyBox(second, QuestionText, YesNo);
    ExpectUnchanged(afterFirst, TakeSnapshot());
}

// What the token of the user and the system's version decide: the refusal
// of a non-administrator on Windows NT (Administrators present only as a
// deny-only group give no right to remove the machine-wide keys), the
// warning without the restart question when the shutdown privilege cannot be
// enabled (AdjustTokenPrivileges then succeeds with ERROR_NOT_ALL_ASSIGNED),
// and Windows 98, where neither test applies.
TEST_F(Uninstaller, TokenAndSystemVersionDecideRefusalAndRestartOffer)
{
    struct Case {
        const char* name;
        bool denyAdministrators;
        bool withoutShutdownPrivilege;
        bool windows98;
        bool dialogShown;
        DWORD exitCode;
        const char* text;
        std::vector<int> buttons;
    };
    const Case cases[] = {
        { "NT, no shutdown privilege", false, true, false, true, ExitDone, RemovedText, OkOnly },
        { "NT, not an administrator", true, false, false, false, ExitRefused, NotAdministratorText, OkOnly },
        { "98, neither", true, true, true, true, ExitDone, QuestionText, YesNo },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayFixture();
        OwnedHandle token(RestrictedToken(c.denyAdministrators, c.withoutShutdownPrivilege));
        ASSERT_NE(token.get(), nullptr) << "CreateRestrictedToken failed: " << GetLastError();
        if (c.windows98)
            SetValue({ HKEY_CURRENT_USER, ProgramDefaultsKey, "Version", "win98" });
        RegistrySnapshot before = TakeSnapshot();
        UninstallRun run = RunUninstaller(program, DialogAnswer::Ok, token.get());
        DeleteRegistryTree(HKEY_CURRENT_USER, ProgramDefaultsKey);

        EXPECT_EQ(run.dialogSeen, c.dialogShown) << Describe(run);
        EXPECT_EQ(run.exitCode, c.exitCode) << Describe(run);
        ExpectOnlyBox(run, c.text, c.buttons);
        if (c.dialogShown)
            ExpectRegistrationRemoved();
        else
            ExpectUnchanged(before, TakeSnapshot());
    }
}

// When the confirmation dialog cannot be created (here: one of its controls
// is of a class the system lacks) nothing is removed without the user's
// consent, the failure is told, and the exit code is 1, not success.
TEST_F(Uninstaller, DialogThatCannotBeShownRemovesNothing)
{
    ASSERT_TRUE(ConfirmationDialogCanBeCreated(program));
    std::string damaged = CopyWithUncreatableDialog(program);
    ASSERT_FALSE(damaged.empty()) << "cannot make the damaged copy: " << GetLastError();
    ASSERT_FALSE(ConfirmationDialogCanBeCreated(damaged)) << "the copy's confirmation dialog can still be created";
    RegistrySnapshot before = TakeSnapshot();
    UninstallRun run = RunUninstaller(damaged, DialogAnswer::Close);

    EXPECT_TRUE(run.finished && !run.dialogSeen) << Describe(run);
    EXPECT_EQ(run.exitCode, ExitRefused) << Describe(run);
    ExpectOnlyBox(run, ConfirmationFailedText, OkOnly);
    ExpectUnchanged(before, TakeSnapshot());
    DeleteFileA(damaged.c_str());
}

// The list of installed programs starts TLUninst with the user's own rights;
// under UAC its manifest asks for an administrator's, which the removal of the
// machine-wide keys needs.
TEST(UninstallerManifest, AsksForAdministratorRights)
{
    HMODULE image = LoadLibraryExA(BuildPath("TREELACE_UNINST").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr) << "error " << GetLastError();
    HRSRC found = FindResourceA(image, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    std::string manifest;
    if (HGLOBAL loaded = found ? LoadResource(image, found) : nullptr)
        manifest.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
    FreeLibrary(image);
    ASSERT_FALSE(manifest.empty()) << "TLUninst.exe carries no application manifest";
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\""), std::string::npos)
        << manifest;
}

} // namespace
