// Self-registration of the real library, directly and through regsvr32.
#include "base/registry_names.h"
#include "tests/support/child_process.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <cctype>
#include <string>

namespace {

constexpr DWORD RegsvrDeadlineMs = 60000;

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
    ASSERT_EQ(RunToEnd("regsvr32.exe /s \"" + dll + "\"", RegsvrDeadlineMs), 0u);
    ExpectRegistered(dll);
    ASSERT_EQ(RunToEnd("regsvr32.exe /s /u \"" + dll + "\"", RegsvrDeadlineMs), 0u);
    ExpectUnregistered();
}

} // namespace
