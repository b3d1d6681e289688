// Self-registration of the real library, directly and through regsvr32.
#include "base/registry_names.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <cctype>
#include <string>

namespace {


std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void ExpectRegistered(const std::string& libraryPath)
{
    std::string value;
    ASSERT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, ServerKey, nullptr, value)) << "InProcServer32 missing";
    EXPECT_EQ(Lower(value), Lower(libraryPath));
    ASSERT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, ServerKey, "ThreadingModel", value));
    EXPECT_EQ(value, "Apartment");
    ASSERT_TRUE(ReadRegistryString(HKEY_CLASSES_ROOT, FolderHandlerKey, nullptr, value));
    EXPECT_EQ(value, TreelaceClassIdText);
    ASSERT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, ApprovedKey, TreelaceClassIdText, value)) << "not approved";
}

void ExpectUnregistered()
{
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, ClassKey));
    EXPECT_FALSE(RegistryKeyExists(HKEY_CLASSES_ROOT, FolderHandlerKey));
    std::string value;
    EXPECT_FALSE(ReadRegistryString(HKEY_LOCAL_MACHINE, ApprovedKey, TreelaceClassIdText, value));
}

DWORD RunAndWait(std::string commandLine)
{
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return DWORD(-1);
    WaitForSingleObject(process.hProcess, 60000);
    DWORD code = DWORD(-1);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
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
    ASSERT_EQ(RunAndWait("regsvr32.exe /s \"" + dll + "\""), 0u);
    ExpectRegistered(dll);
    ASSERT_EQ(RunAndWait("regsvr32.exe /s /u \"" + dll + "\""), 0u);
    ExpectUnregistered();
}

} // namespace
