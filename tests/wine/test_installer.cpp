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
    EXPECT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, ServerKey, "ThreadingModel", threading) && threading == "Apartment")
        << "ThreadingModel " << threading;
    EXPECT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, FolderHandlerKey, nullptr, handler) && handler == TreelaceClassIdText)
        << "folder handler " << handler;

    struct Entry {
        const char* name;
        std::string expected;
    };
    const Entry entries[] = {
        { "DisplayName", "Treelace" },
        { "UninstallString", "\"" + WindowsFile("TLUninst.exe") + "\"" },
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
    std::string command;
    ASSERT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, InstalledProgramKey, "UninstallString", command));
    std::string program = command.size() > 2 && command.front() == '"' ? command.substr(1, command.size() - 2) : command;
    UninstallRun run = RunUninstaller(program, DialogAnswer::Ok);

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

} // namespace
