/*
 * Checks that the built library loads, exports its COM class factory entry point and unloads
 * again.
 */
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>

TEST(Foundation, LibraryLoadsAndUnloads)
{
    HMODULE library = LoadTreelace();
    ASSERT_NE(library, nullptr) << BuildPath("TREELACE_DLL") << " error " << GetLastError();
    EXPECT_NE(GetProcAddress(library, "DllGetClassObject"), nullptr);
    EXPECT_TRUE(FreeLibrary(library));
}
