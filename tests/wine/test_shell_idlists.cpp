// The identifier-list operations on lists the real shell hands out, with the
// shell's own allocator.
#include "base/module_state.h"
#include "shell/shell_idlist.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace {

// Both helpers ask DesktopFolder, so a list given to them must start at the desktop: an absolute
// list or a direct child of the desktop.
class ShellIdLists : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AttachLibraryCode(); }

    // Every failure comes back as "?", which no real path equals, so a failed call shows up as a
    // mismatch in the comparing test.
    std::string ParsingName(LPCITEMIDLIST list)
    {
        STRRET name = {};
        if (DesktopFolder->GetDisplayNameOf(list, SHGDN_FORPARSING, &name) != S_OK)
            return "?";
        // Wine answers with wide strings only
        if (name.uType != STRRET_WSTR)
            return "?";
        char text[MAX_PATH] = {};
        WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, text, sizeof text, nullptr, nullptr);
        // The shell allocated this string and the caller owns it; it can go now because the text
        // has been converted into the local buffer.
        CoTaskMemFree(name.pOleStr);
        return text;
    }
    bool Same(LPCITEMIDLIST a, LPCITEMIDLIST b)
    {
        // CompareIDs puts its ordering in the low 16 bits of the HRESULT, and 0 there means equal.
        // A failure code such as 0x80004005 leaves 0x4005 after the mask and so counts as
        // different.
        return (DesktopFolder->CompareIDs(0, a, b) & 0xFFFF) == 0;
    }

    ComScope com;
};

TEST_F(ShellIdLists, SizesAgreeWithTheShell)
{
    LPITEMIDLIST desktop = nullptr, drives = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop), S_OK);
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives), S_OK);
    // The desktop is the empty list: nothing but the two-byte terminator.
    EXPECT_EQ(IdListSize(desktop), 2);
    EXPECT_TRUE(IdListIsEmpty(desktop));
    // The cb field counts its own two bytes as well as the data, so one identifier with cb 20
    // makes a list of 22 bytes once the terminator is added.
    EXPECT_EQ(IdListSize(drives), 2 + drives->mkid.cb);
    FreeShellBlock(desktop);
    FreeShellBlock(drives);
}

TEST_F(ShellIdLists, ConcatOfFolderAndChildNamesTheChild)
{
    std::string folder = FreshFixtureFolder("idlists");
    WriteFile(folder + "\\child.txt");

    LPITEMIDLIST folderList = nullptr;
    ULONG eaten = 0;
    // Widening byte by byte is right only for ASCII paths. The copy also gives ParseDisplayName
    // the writable buffer its signature asks for.
    std::wstring wide(folder.begin(), folder.end());
    ASSERT_EQ(DesktopFolder->ParseDisplayName(nullptr, nullptr, &wide[0], &eaten, &folderList, nullptr), S_OK);

    IShellFolder* shellFolder = nullptr;
    ASSERT_EQ(DesktopFolder->BindToObject(folderList, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&shellFolder)), S_OK);
    IEnumIDList* children = nullptr;
    ASSERT_EQ(shellFolder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &children), S_OK);
    LPITEMIDLIST child = nullptr;
    // The first item is taken to be child.txt; the parsing name checked below fails if the folder
    // lists something else first.
    ASSERT_EQ(children->Next(1, &child, nullptr), S_OK);

    LPITEMIDLIST absolute = IdListConcat(folderList, child);
    ASSERT_NE(absolute, nullptr);
    // The joined list keeps one terminator instead of two: lists of 40 and 30 bytes give 40 - 2 +
    // 30 = 68.
    EXPECT_EQ(IdListSize(absolute), IdListSize(folderList) - 2 + IdListSize(child));
    EXPECT_EQ(ParsingName(absolute), folder + "\\child.txt");

    // splitting it again gives back the folder and the child
    LPITEMIDLIST last = IdListSplitLast(absolute);
    // The split shortens `absolute` in place and returns the last identifier as a block of its
    // own, so both must be freed.
    EXPECT_TRUE(Same(absolute, folderList));
    EXPECT_EQ(IdListSize(last), IdListSize(child));
    EXPECT_EQ(std::memcmp(last, child, IdListSize(child)), 0);

    FreeShellBlock(last);
    FreeShellBlock(absolute);
    FreeShellBlock(child);
    children->Release();
    shellFolder->Release();
    FreeShellBlock(folderList);
    RemoveTree(folder);
}

TEST_F(ShellIdLists, DesktopChildrenCopyAndSplit)
{
    IEnumIDList* children = nullptr;
    ASSERT_EQ(DesktopFolder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, &children), S_OK);
    int seen = 0;
    LPITEMIDLIST child = nullptr;
    // At the end Next returns S_FALSE, which is a success code, so the loop has to compare with
    // S_OK. Each child belongs to the caller and is freed in its own pass.
    while (children->Next(1, &child, nullptr) == S_OK) {
        ++seen;
        LPITEMIDLIST copy = IdListCopy(child);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(IdListSize(copy), IdListSize(child));
        EXPECT_TRUE(Same(copy, child)) << ParsingName(child);
        // a desktop child is one identifier: splitting leaves the desktop
        LPITEMIDLIST last = IdListSplitLast(copy);
        EXPECT_TRUE(IdListIsEmpty(copy));
        EXPECT_TRUE(Same(last, child)) << ParsingName(child);
        FreeShellBlock(last);
        FreeShellBlock(copy);
        FreeShellBlock(child);
    }
    children->Release();
    // Without this count an enumeration that yields nothing would pass with no list checked.
    EXPECT_GT(seen, 0) << "the desktop lists at least My Computer";
}

TEST_F(ShellIdLists, StartMenuSplitsIntoItsParentFolder)
{
    LPITEMIDLIST startMenu = nullptr;
    ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_STARTMENU, &startMenu), S_OK);
    std::string path = ParsingName(startMenu);
    LPITEMIDLIST parent = IdListCopy(startMenu);
    // Only the shortened parent is wanted, so the identifier that was split off is freed at once.
    FreeShellBlock(IdListSplitLast(parent));
    std::string parentPath = ParsingName(parent);
    EXPECT_EQ(parentPath + "\\Start Menu", path);
    FreeShellBlock(parent);
    FreeShellBlock(startMenu);
}

} // namespace
