// TreelaceSetup.exe /S in this tree's prefix: the files it places, the keys
// it writes (in the 64-bit registry on 64-bit Windows), the installed library
// created through COM from those keys, and the installed TLUninst taking the
// registration away again. Every test leaves the prefix as it found it.
#include "base/class_ids.h"
#include "base/registry_names.h"
#include "tests/support/child_process.h"
#include "tests/wine/uninstall_fixture.h"

#include <cstdlib>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

using namespace uninstall_test;

namespace {

constexpr DWORD SetupDeadlineMs = 60000;

std::string WindowsFile(const char* name)
{
    char directory[MAX_PATH];
    UINT length = GetWindowsDirectoryA(directory, sizeof directory);
    return std::string(directory, length) + "\\" + name;
}

// The setup is made in the top build tree, beside this architecture's tree.
std::string SetupProgram()
{
    return BuildPath("TREELACE_BUILD") + "\\..\\TreelaceSetup.exe";
}

bool Is64BitBuild()
{
    return sizeof(void*) == 8;
}

bool SamePath(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

bool KeyExistsIn32BitView(HKEY root, const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Takes away whatever an installation (or an interrupted test) left: the
// registration through the library itself, the installed-program entry,
// the settings key the library makes when it loads, and the two files.
void Uninstall()
{
    std::string library = WindowsFile("Treelace.dll");
    if (GetFileAttributesA(library.c_str()) != INVALID_FILE_ATTRIBUTES)
        RunToEnd("regsvr32 /s /u \"" + library + "\"", SetupDeadlineMs);
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, InstalledProgramKey);
    DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKey);
    HKEY approved;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ApprovedKey, 0, KEY_ALL_ACCESS, &approved) == ERROR_SUCCESS) {
        RegDeleteValueA(approved, TreelaceClassIdText);
        RegCloseKey(approved);
    }
    DeleteFileA(library.c_str());
    DeleteFileA(WindowsFile("TLUninst.exe").c_str());
    DeleteFileA(WindowsFile("TLRemove.exe").c_str());
}

class Installer : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWatchdog(WatchdogSeconds); }

    void SetUp() override
    {
        setup = SetupProgram();
        ASSERT_NE(GetFileAttributesA(setup.c_str()), INVALID_FILE_ATTRIBUTES)
            << setup << " is missing: build the top tree, which packs both Windows builds";
        Uninstall();
        ASSERT_EQ(RunToEnd("\"" + setup + "\" /S", SetupDeadlineMs), 0u) << "silent setup failed";
    }

    void TearDown() override { Uninstall(); }

    std::string setup;
};

TEST_F(Installer, SilentSetupPlacesThisArchitecturesFiles)
{
    struct Placed {
        const char* name;
        const char* built;
    };
    for (const Placed& file : { Placed{ "Treelace.dll", "TREELACE_DLL" }, Placed{ "TLUninst.exe", "TREELACE_UNINST" } }) {
        std::string installed = ReadWholeFile(WindowsFile(file.name));
        ASSERT_FALSE(installed.empty()) << WindowsFile(file.name) << " is missing";
        EXPECT_TRUE(installed == ReadWholeFile(BuildPath(file.built)))
            << WindowsFile(file.name) << " is not the " << (Is64BitBuild() ? "x86_64" : "i686") << " build";
    }
}

TEST_F(Installer, SilentSetupRegistersTheHandlerAndTheInstalledProgram)
{
    std::string server, threading, handler;
    ASSERT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, ServerKey, nullptr, server)) << "no InProcServer32";
    EXPECT_TRUE(SamePath(server, WindowsFile("Treelace.dll"))) << "InProcServer32 names " << server;
    EXPECT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, ServerKey, ThreadingModelValue, threading) && threading == "Apartment")
        << "ThreadingModel " << threading;
    EXPECT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, FolderHandlerKey, nullptr, handler) && handler == TreelaceClassIdText)
        << "folder handler " << handler;

    struct Entry {
        const char* name;
        std::string expected;
    };
    const Entry entries[] = {
        { "DisplayName", "Treelace" },
        { "UninstallString", "\"" + WindowsFile("TLRemove.exe") + "\"" },
        { "Publisher", "Marrowby" },
        { "DisplayVersion", "2.04" },
    };
    for (const Entry& entry : entries) {
        std::string value;
        EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, InstalledProgramKey, entry.name, value)
                    && SamePath(value, entry.expected))
            << entry.name << " reads \"" << value << "\"";
    }

    std::string icon;
    ASSERT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, InstalledProgramKey, "DisplayIcon", icon));
    size_t comma = icon.rfind(',');
    std::string iconFile = icon.substr(0, comma);
    int iconIndex = comma == std::string::npos ? 0 : std::atoi(icon.c_str() + comma + 1);
    HICON large = nullptr;
    EXPECT_EQ(ExtractIconExA(iconFile.c_str(), iconIndex, &large, nullptr, 1), 1u) << "DisplayIcon " << icon;
    if (large)
        DestroyIcon(large);

    if (Is64BitBuild()) {
        EXPECT_FALSE(KeyExistsIn32BitView(HKEY_CLASSES_ROOT, ClassKey)) << "the class was registered for 32 bits";
        EXPECT_FALSE(KeyExistsIn32BitView(HKEY_LOCAL_MACHINE, InstalledProgramKey))
            << "the installed-program entry went to the 32-bit registry";
    }
}

// The list of installed programs runs UninstallString: the installed TLUninst
// removes what the setup registered. It removes no files.
TEST_F(Installer, InstalledUninstallerRemovesTheRegistration)
{
    UninstallRun run = RunUninstaller(WindowsFile("TLUninst.exe"), DialogAnswer::Ok);

    EXPECT_TRUE(run.finished && run.dialogSeen && run.boxes.size() == 1) << Describe(run);
    EXPECT_EQ(run.exitCode, ExitDone) << Describe(run);
    ExpectRegistrationRemoved();
    EXPECT_NE(GetFileAttributesA(WindowsFile("Treelace.dll").c_str()), INVALID_FILE_ATTRIBUTES)
        << "TLUninst removed the library file";
}

// What the process of its own finds: the creation's result and the file of
// the module whose code serves the object.
std::string ProbeReportPath()
{
    return "C:\\treelace-tests\\installer\\com-probe.txt";
}

// Started by the test below in a process of its own, so that the library it
// maps (the library never lets COM unload it) is gone when the test cleans up.
TEST(InstalledLibraryInItsOwnProcess, DISABLED_CreateThroughCom)
{
    ComScope com;
    IUnknown* handler = nullptr;
    HRESULT created = CoCreateInstance(CLSID_TreelaceHandler, nullptr, CLSCTX_INPROC_SERVER, IID_IContextMenu,
                                       reinterpret_cast<void**>(&handler));
    char path[MAX_PATH] = {};
    if (SUCCEEDED(created)) {
        HMODULE server = nullptr;
        void* code = *reinterpret_cast<void**>(handler);
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<const char*>(code), &server))
            GetModuleFileNameA(server, path, sizeof path);
        handler->Release();
    }
    WriteFile(ProbeReportPath(), std::to_string(created) + "\n" + path);
}

// The class found through the registry is served by the library in the
// Windows directory, not by a copy elsewhere.
TEST_F(Installer, InstalledLibraryIsCreatedThroughCom)
{
    std::string folder = FreshFixtureFolder("installer");
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    RunToEnd(std::string("\"") + self
             + "\" --gtest_also_run_disabled_tests --gtest_filter=InstalledLibraryInItsOwnProcess.*",
             SetupDeadlineMs);

    std::string report = ReadWholeFile(ProbeReportPath());
    ASSERT_FALSE(report.empty()) << "the COM client process reported nothing";
    size_t newline = report.find('\n');
    EXPECT_EQ(report.substr(0, newline), "0") << "CoCreateInstance answered " << report.substr(0, newline);
    std::string served = report.substr(newline + 1);
    EXPECT_TRUE(SamePath(served, WindowsFile("Treelace.dll"))) << "the handler's code lies in \"" << served << "\"";
    RemoveTree(folder);
}

constexpr DWORD RestartNeeded = 3010;   // ERROR_SUCCESS_REBOOT_REQUIRED
constexpr DWORD SetupFailed = 2;
constexpr DWORD HolderDeadlineMs = 20000;
constexpr char SessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
constexpr char PendingRenamesValue[] = "PendingFileRenameOperations";
// Bytes behind the end of the image: the earlier build stays loadable and
// its file differs from the new one.
constexpr char EarlierBuildMark[] = "an earlier Treelace build";

std::string HoldReportPath()
{
    return "C:\\treelace-tests\\installer\\held.txt";
}

// Started by the upgrade test in a process of its own, which plays the shell:
// it holds the installed library loaded until the test ends it.
TEST(InstalledLibraryHeld, DISABLED_HoldsTheLibrary)
{
    HMODULE library = LoadLibraryA(WindowsFile("Treelace.dll").c_str());
    WriteFile(HoldReportPath(), library ? "held" : "not loaded");
    if (library)
        Sleep(INFINITE);
}

// Starts the holder and waits until it has the installed library loaded.
bool HoldInstalledLibrary(ChildProcess& holder)
{
    DeleteFileA(HoldReportPath().c_str());
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    if (!holder.Start(std::string("\"") + self + "\" --gtest_also_run_disabled_tests --gtest_filter=InstalledLibraryHeld.*"))
        return false;
    WaitFor([] { return !ReadWholeFile(HoldReportPath()).empty(); }, HolderDeadlineMs);
    return ReadWholeFile(HoldReportPath()) == "held";
}

std::vector<std::string> PendingRenames()
{
    std::vector<std::string> entries;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionManagerKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return entries;
    DWORD size = 0;
    if (RegQueryValueExA(key, PendingRenamesValue, nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS && size) {
        std::vector<char> data(size + 2, '\0');
        RegQueryValueExA(key, PendingRenamesValue, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &size);
        // pairs of source and target; an empty target deletes the source
        for (const char* at = data.data(); at < data.data() + size; at += std::strlen(at) + 1)
            entries.push_back(at);
    }
    RegCloseKey(key);
    return entries;
}

// Whether a pending deletion at the next start names `path`.
bool DeletionQueued(const std::vector<std::string>& renames, const std::string& path)
{
    for (size_t i = 0; i + 1 < renames.size(); i += 2) {
        const std::string& source = renames[i];
        if (renames[i + 1].empty() && source.size() >= path.size()
            && SamePath(source.substr(source.size() - path.size()), path))
            return true;
    }
    return false;
}

void SetPendingRenames(const std::vector<std::string>& entries)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, SessionManagerKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    std::string data;
    for (const std::string& entry : entries)
        data += entry + '\0';
    if (entries.empty())
        RegDeleteValueA(key, PendingRenamesValue);
    else
        RegSetValueExA(key, PendingRenamesValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                       DWORD(data.size() + 1));
    RegCloseKey(key);
}

// Files of the Windows directory that hold `contents`, by name.
std::vector<std::string> WindowsFilesHolding(const std::string& contents)
{
    std::vector<std::string> found;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(WindowsFile("*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return found;
    do {
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && entry.nFileSizeLow == contents.size()
            && ReadWholeFile(WindowsFile(entry.cFileName)) == contents)
            found.push_back(entry.cFileName);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

// An upgrade while the shell holds the library: the new file is in place and
// registered, the earlier one is moved aside and queued for removal at the
// next start, and the setup's result says that a restart completes it.
TEST_F(Installer, AnUpgradeWhileTheLibraryIsLoadedTakesEffectAtTheNextStart)
{
    const std::string built = ReadWholeFile(BuildPath("TREELACE_DLL"));
    const std::string earlier = built + EarlierBuildMark;
    WriteFile(WindowsFile("Treelace.dll"), earlier);
    const std::vector<std::string> pendingBefore = PendingRenames();

    std::string folder = FreshFixtureFolder("installer");
    ChildProcess holder;
    ASSERT_TRUE(HoldInstalledLibrary(holder)) << "the holder reports \"" << ReadWholeFile(HoldReportPath()) << "\"";
    DWORD result = RunToEnd("\"" + setup + "\" /S", SetupDeadlineMs);
    EXPECT_EQ(result, RestartNeeded) << "the setup did not say that a restart is needed";
    EXPECT_TRUE(ReadWholeFile(WindowsFile("Treelace.dll")) == built) << "the new library is not in place";
    std::string server;
    EXPECT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, ServerKey, nullptr, server)
                && SamePath(server, WindowsFile("Treelace.dll"))) << "InProcServer32 names \"" << server << "\"";

    std::vector<std::string> moved = WindowsFilesHolding(earlier);
    ASSERT_EQ(moved.size(), 1u) << "the earlier library is not beside the new one under a name of its own";
    std::vector<std::string> renames = PendingRenames();
    EXPECT_TRUE(DeletionQueued(renames, WindowsFile(moved[0].c_str())))
        << moved[0] << " is not queued for removal at the next start";

    holder.End();
    DeleteFileA(WindowsFile(moved[0].c_str()).c_str());
    SetPendingRenames(pendingBefore);
    RemoveTree(folder);
}

// Installed, used (the options leave their keys, the shell holds the library
// loaded), then removed through the list of installed programs: TLUninst asks
// and removes every key, the files go or wait for the next start, and the
// result says that a restart completes the removal.
TEST_F(Installer, RemovalThroughTheListOfInstalledProgramsLeavesNothing)
{
    for (const RegistryValue& value : InstalledState)
        ASSERT_TRUE(SetValue(value)) << RootName(value.root) << "\\" << value.path;
    std::string folder = FreshFixtureFolder("installer");
    ChildProcess holder;
    ASSERT_TRUE(HoldInstalledLibrary(holder)) << "the holder reports \"" << ReadWholeFile(HoldReportPath()) << "\"";
    const std::vector<std::string> pendingBefore = PendingRenames();

    std::string command;
    ASSERT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, InstalledProgramKey, "UninstallString", command));
    std::string program = command.size() > 2 && command.front() == '"' ? command.substr(1, command.size() - 2) : command;
    UninstallRun run = RunUninstaller(program, DialogAnswer::Ok);
    EXPECT_TRUE(run.finished && run.dialogSeen && run.boxes.size() == 1) << Describe(run);
    ExpectRegistrationRemoved();

    bool gone = GetFileAttributesA(WindowsFile("Treelace.dll").c_str()) == INVALID_FILE_ATTRIBUTES;
    bool queued = DeletionQueued(PendingRenames(), WindowsFile("Treelace.dll"));
    EXPECT_TRUE(gone || queued) << "the library in use is neither gone nor queued for removal";
    EXPECT_EQ(run.exitCode, queued ? RestartNeeded : ExitDone) << Describe(run);
    for (const char* name : { "TLUninst.exe", "TLRemove.exe" })
        EXPECT_EQ(GetFileAttributesA(WindowsFile(name).c_str()), INVALID_FILE_ATTRIBUTES) << name << " stayed";

    holder.End();
    SetPendingRenames(pendingBefore);
    RemoveTree(folder);
}

// A setup that fails (here its registration: a volatile class key takes no
// lasting subkey) takes away the files it placed and the keys it wrote, and
// puts back the files of an earlier installation as they were.
TEST(FailedSetup, RemovesWhatItPlacedAndKeepsWhatWasThere)
{
    StartWatchdog(WatchdogSeconds);
    struct Earlier {
        const char* name;
        std::string contents;
    };
    const std::vector<Earlier> earlier = {
        { "Treelace.dll", ReadWholeFile(BuildPath("TREELACE_DLL")) + EarlierBuildMark },
        { "TLUninst.exe", ReadWholeFile(BuildPath("TREELACE_UNINST")) + EarlierBuildMark },
        { "TLRemove.exe", EarlierBuildMark },
    };
    for (bool upgrade : { false, true }) {
        SCOPED_TRACE(upgrade ? "over an earlier installation" : "a first installation");
        Uninstall();
        if (upgrade)
            for (const Earlier& file : earlier)
                WriteFile(WindowsFile(file.name), file.contents);
        HKEY blocker = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, ClassKey, 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &blocker, nullptr), ERROR_SUCCESS);
        RegCloseKey(blocker);

        EXPECT_EQ(RunToEnd("\"" + SetupProgram() + "\" /S", SetupDeadlineMs), SetupFailed);
        for (const Earlier& file : earlier) {
            if (upgrade) {
                EXPECT_TRUE(ReadWholeFile(WindowsFile(file.name)) == file.contents) << file.name << " was not put back";
                EXPECT_EQ(WindowsFilesHolding(file.contents).size(), 1u) << file.name << " was left a copy";
            } else {
                EXPECT_EQ(GetFileAttributesA(WindowsFile(file.name).c_str()), INVALID_FILE_ATTRIBUTES)
                    << file.name << " stayed";
            }
        }
        EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, InstalledProgramKey)) << "the failed setup was entered";
        EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, FolderHandlerKey)) << "the folder handler stayed";
        DeleteRegistryTree(HKEY_CLASSES_ROOT, ClassKey);
    }
    Uninstall();
}

} // namespace
