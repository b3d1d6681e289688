// The parent-entry and children tests on a fixture tree on the Wine drive,
// on folders Wine's shell provides, and on cascades laid out in LevelTable.
#include "base/module_state.h"
#include "settings/settings.h"
#include "shell/folder_tests.h"
#include "shell/item_description.h"
#include "shell/shell_idlist.h"
#include "tests/support/counting_folder.h"
#include "tests/support/malloc_spy.h"
#include "tests/support/model_fixture.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace shell_test;

constexpr UINT32 NoFlags = 0;

// The list starts out null, so a failed lookup gives an empty List, and the ASSERT_NE checks on an
// entry's target can catch that in the tests that make them.
List SpecialFolder(int csidl)
{
    LPITEMIDLIST list = nullptr;
    SHGetSpecialFolderLocation(nullptr, csidl, &list);
    return List(list);
}

// An entry as a folder menu would hold it: its target and flags, described
// through its parent folder with shortcuts followed.
struct Entry {
    List target;
    List link;
    UINT32 flags = 0;
};

// Works on a copy because the split cuts the last identifier off the list it is given. For
// Root\OneSub\Sub, parent is left naming Root\OneSub and last holds Sub, the pair DescribeItem
// needs beside the bound parent folder.
Entry EntryOf(LPCITEMIDLIST absolute)
{
    Entry entry;
    List parent(IdListCopy(absolute));
    List last(IdListSplitLast(parent.get()));
    IShellFolder* folder = BindToFolder(DesktopFolder, parent.get());
    MenuItem item{};
    DescribeItem(SHGDN_INFOLDER, parent.get(), last.get(), folder, item, nullptr);
    folder->Release();
    // The Entry takes over both lists from the item, so they are freed with the Entry and a
    // pointer from target.get() is good only while it lives.
    entry.target.reset(item.target);
    entry.link.reset(item.link);
    entry.flags = item.flags;
    return entry;
}

// C:\treelace-tests\folders holds the folders
//   HiddenOnly: a hidden folder and a hidden program,
//   TextOnly: a.txt and b.doc,
//   OneSub: a.txt and the folder Sub,
//   Empty,
//   LinkOnly: ToSub.lnk, a shortcut to OneSub\Sub.
class FolderTests : public ::testing::Test {
protected:
    // Builds the tree once for the whole suite, so tests must leave it as they found it. COM is
    // needed here for the shortcut, and this scope ends with the function; each test gets its own
    // from the com member.
    static void SetUpTestSuite()
    {
        AttachLibraryCode();
        ComScope com;
        Root = FreshFixtureFolder("folders");
        // CreateDirectoryA makes one level at a time, so a parent has to stand before its children
        // in this list.
        for (const char* folder : {"HiddenOnly", "HiddenOnly\\Secret", "TextOnly", "OneSub", "OneSub\\Sub", "Empty",
                                   "LinkOnly"})
            CreateDirectoryA((Root + "\\" + folder).c_str(), nullptr);
        WriteFile(Root + "\\HiddenOnly\\secret.exe");
        SetFileAttributesA((Root + "\\HiddenOnly\\Secret").c_str(), FILE_ATTRIBUTE_HIDDEN);
        SetFileAttributesA((Root + "\\HiddenOnly\\secret.exe").c_str(), FILE_ATTRIBUTE_HIDDEN);
        WriteFile(Root + "\\TextOnly\\a.txt");
        WriteFile(Root + "\\TextOnly\\b.doc");
        WriteFile(Root + "\\OneSub\\a.txt");
        // The result is only stored here and asserted in SetUp, so a shortcut that could not be
        // written fails each test with a clear message instead of giving puzzling answers in the
        // LinkOnly cases.
        ShortcutSaved = SaveShortcut(Root + "\\LinkOnly\\ToSub.lnk", Root + "\\OneSub\\Sub");
    }
    static void TearDownTestSuite() { RemoveTree(Root); }

    // The level table and the current item are globals shared with the library. Each test starts
    // with only the root level in slot 0 and the current level at 0.
    void SetUp() override
    {
        ASSERT_TRUE(ShortcutSaved) << "the fixture shortcut could not be written";
        for (auto& entry : LevelTable)
            entry = nullptr;
        LevelTable[0] = &RootLevel;
        CurrentItemId = 0;
    }
    // Tests put pointers to local MenuLevels into the table and a locally owned list into
    // RootLevel.folder. Those locals are gone once the test body returns, so the pointers are
    // cleared before anything else can follow them.
    void TearDown() override
    {
        for (auto& entry : LevelTable)
            entry = nullptr;
        RootLevel.folder = nullptr;
        CurrentItemId = 0;
    }

    static List Path(const char* name) { return AbsoluteList(Root + "\\" + name); }
    static Entry Folder(const char* name) { return EntryOf(Path(name).get()); }

    static std::string Root;
    static bool ShortcutSaved;
    ComScope com;
};

std::string FolderTests::Root;
bool FolderTests::ShortcutSaved;

// Neither a.txt nor b.doc passes this list, so in TextOnly and OneSub only a subfolder can make
// the answer true.
void ListsOnlyExe(SettingsRecord& record)
{
    record.UseExtensions = 1;
    lstrcpyA(record.ExtensionList, "exe");
}

// Each row sets the options, describes the folder and asks twice: once with the absolute list and
// once with the list relative to the bound root. Both ways must agree. OneSub with only exe
// listed, for instance, is true both times because of Sub, although a.txt is filtered out.
TEST_F(FolderTests, ChildrenOfFileSystemFoldersGoThroughTheFilter)
{
    struct Case {
        const char* folder;
        const char* what;
        std::function<void(SettingsRecord&)> edit;
        bool expected;
    } cases[] = {
        {"HiddenOnly", "hidden children, HiddenFolders off", [](SettingsRecord& r) { r.HiddenFolders = 0; }, false},
        {"HiddenOnly", "hidden children, HiddenFolders on", [](SettingsRecord& r) { r.HiddenFolders = 1; }, true},
        {"TextOnly", "files outside the extension list", ListsOnlyExe, false},
        {"TextOnly", "files without the extension option", [](SettingsRecord& r) { r.UseExtensions = 0; }, false},
        {"TextOnly", "a file inside the extension list",
         [](SettingsRecord& r) { r.UseExtensions = 1; lstrcpyA(r.ExtensionList, "doc"); }, true},
        {"OneSub", "one subfolder among filtered-out files", ListsOnlyExe, true},
        {"Empty", "no children", [](SettingsRecord&) {}, false},
        {"LinkOnly", "a shortcut followed to a folder", [](SettingsRecord& r) { r.IncludeShortcuts = 1; }, true},
        {"LinkOnly", "a shortcut left out", [](SettingsRecord& r) { r.IncludeShortcuts = 0; }, false},
    };
    List rootList = AbsoluteList(Root);
    IShellFolder* root = BindToFolder(DesktopFolder, rootList.get());
    ASSERT_NE(root, nullptr);
    for (const Case& c : cases) {
        SettingsChange change(c.edit);
        Entry entry = Folder(c.folder);
        ASSERT_NE(entry.target, nullptr) << c.folder;
        // Both bits have to be set, or the row would exercise the rule for folders outside the
        // file system, where the filter plays no part.
        ASSERT_EQ(entry.flags & (SFGAO_FOLDER | SFGAO_FILESYSTEM), UINT32(SFGAO_FOLDER | SFGAO_FILESYSTEM))
            << c.folder << std::hex << " flags 0x" << entry.flags;
        // Counting starts after the entry has been described, so the lists the entry owns do not
        // show up as blocks left behind.
        AllocationCounter allocations;
        EXPECT_EQ(HasDisplayableChildren(entry.target.get(), entry.flags, nullptr), c.expected)
            << c.folder << ": " << c.what;
        // the same answer for the folder's own identifier below its bound parent
        LPCITEMIDLIST child = IdListChildOf(rootList.get(), entry.target.get());
        ASSERT_NE(child, nullptr) << c.folder;
        EXPECT_EQ(HasDisplayableChildren(child, entry.flags, nullptr, root), c.expected)
            << c.folder << ": " << c.what << ", below the bound parent";
        EXPECT_EQ(allocations.Live(), 0) << c.folder << ": " << c.what << ": blocks left behind";
    }
    root->Release();
}

TEST_F(FolderTests, OutsideTheFileSystemAnyChildCounts)
{
    // With extensions off, files in a file-system folder do not count, so the last two checks can
    // differ only through the flags that are passed in.
    SettingsChange change([](SettingsRecord& r) { r.UseExtensions = 0; });
    for (int csidl : {CSIDL_DRIVES, CSIDL_CONTROLS}) {
        Entry entry = EntryOf(SpecialFolder(csidl).get());
        ASSERT_NE(entry.target, nullptr) << "special folder " << csidl;
        EXPECT_EQ(entry.flags & SFGAO_FILESYSTEM, NoFlags) << "special folder " << csidl;
        EXPECT_TRUE(HasDisplayableChildren(entry.target.get(), entry.flags, nullptr)) << "special folder " << csidl;
    }

    // the folder's own flags decide: a file-system folder's text files count
    // once its flags say it is not part of the file system
    Entry text = Folder("TextOnly");
    // The same list is asked about twice under the same settings. Without SFGAO_FILESYSTEM a.txt
    // and b.doc count as children; with the folder's real flags they do not.
    EXPECT_TRUE(HasDisplayableChildren(text.target.get(), SFGAO_FOLDER, nullptr));
    EXPECT_FALSE(HasDisplayableChildren(text.target.get(), text.flags, nullptr));
}

// The Recycle Bin is not part of the file system: a file deleted into it
// counts, and an emptied bin has nothing to show. Listing it must leave the
// process heap whole (Wine's bin, when it cannot read the trash, frees a
// block it never allocated on its way out of EnumObjects).
TEST_F(FolderTests, TheRecycleBinCountsWhatItHolds)
{
    constexpr UINT EmptySilently = SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND;
    // The bin may hold files from before this test, and the first check needs it empty. The call's
    // result is not looked at; the EXPECT_FALSE below shows whether the bin is empty.
    SHEmptyRecycleBinA(nullptr, nullptr, EmptySilently);
    Entry bin = EntryOf(SpecialFolder(CSIDL_BITBUCKET).get());
    ASSERT_NE(bin.target, nullptr);
    ASSERT_EQ(bin.flags & (SFGAO_FOLDER | SFGAO_FILESYSTEM), UINT32(SFGAO_FOLDER)) << std::hex << bin.flags;
    EXPECT_FALSE(HasDisplayableChildren(bin.target.get(), bin.flags, nullptr)) << "an empty bin";

    std::string deleted = Root + "\\deleted.txt";
    WriteFile(deleted);
    // The added null and the one c_str() supplies make the two nulls that end a pFrom list. With
    // only one, the shell would read on past the string for further names.
    std::string from = deleted + std::string(1, '\0');   // the list ends with an empty name
    SHFILEOPSTRUCTA operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // FOF_ALLOWUNDO is what sends the file to the bin instead of erasing it. The other flags keep
    // dialogs from holding up the test.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    ASSERT_EQ(SHFileOperationA(&operation), 0);
    ASSERT_EQ(GetFileAttributesA(deleted.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(HasDisplayableChildren(bin.target.get(), bin.flags, nullptr)) << "a file in the bin";

    SHEmptyRecycleBinA(nullptr, nullptr, EmptySilently);
    EXPECT_FALSE(HasDisplayableChildren(bin.target.get(), bin.flags, nullptr)) << "the bin emptied";
    // Comes last so that it covers all three listings of the bin. A null block pointer makes
    // HeapValidate check the whole heap.
    EXPECT_TRUE(HeapValidate(GetProcessHeap(), 0, nullptr)) << "the process heap is damaged";
}

// A folder that cannot be bound shows nothing; no other folder, the desktop
// least of all, is listed in its place.
TEST_F(FolderTests, AnUnbindableFolderHasNoChildren)
{
    // With extensions off, inside.txt would not count under file-system flags, but the folder
    // folders-victim on the desktop would. A listing of the desktop in place of the unbindable
    // folder would therefore still answer true.
    SettingsChange change([](SettingsRecord& r) { r.UseExtensions = 0; });
    std::string victim = DesktopDirectory() + "\\folders-victim";
    CreateDirectoryA(victim.c_str(), nullptr);
    WriteFile(victim + "\\inside.txt");
    List victimChild(DesktopChildList("folders-victim"));
    ASSERT_NE(victimChild, nullptr);
    // Puts the identifier of a real desktop folder below a.txt. A file cannot be bound as a
    // folder, yet the last identifier would resolve if it were looked up from the desktop by
    // mistake.
    List unbindable = ListBelowFile(Root + "\\TextOnly\\a.txt", victimChild.get());
    ASSERT_NE(unbindable, nullptr);
    AllocationCounter allocations;
    for (UINT32 flags : {UINT32(SFGAO_FOLDER), UINT32(SFGAO_FOLDER | SFGAO_FILESYSTEM)})
        EXPECT_FALSE(HasDisplayableChildren(unbindable.get(), flags, nullptr)) << std::hex << "flags 0x" << flags;
    EXPECT_EQ(allocations.Live(), 0) << "blocks left behind";
    // The victim lies on the desktop, outside Root, so the suite's teardown does not remove it.
    RemoveTree(victim);
}

TEST_F(FolderTests, KnownSubmenuAndAbortAnswerWithoutLooking)
{
    Entry empty = Folder("Empty");
    // Empty has no children, so only the HasSubmenu bit can make this true.
    EXPECT_TRUE(HasDisplayableChildren(empty.target.get(), empty.flags | HasSubmenu, nullptr))
        << "HasSubmenu answers at once";
    EXPECT_FALSE(HasDisplayableChildren(nullptr, SFGAO_FOLDER | SFGAO_FILESYSTEM, nullptr))
        << "an entry without a target was taken for the desktop";

    Entry oneSub = Folder("OneSub");
    MenuLevel level{};
    // The same call first answers true with abort at 0, which shows that the flag alone turns the
    // answer to false below.
    EXPECT_TRUE(HasDisplayableChildren(oneSub.target.get(), oneSub.flags, &level));
    level.abort = 1;
    AllocationCounter allocations;
    EXPECT_FALSE(HasDisplayableChildren(oneSub.target.get(), oneSub.flags, &level)) << "an aborted level";
    EXPECT_EQ(allocations.Live(), 0) << "blocks left behind after the abort";
}

TEST_F(FolderTests, ParentEntryOfTheClickedItem)
{
    List sub = Path("OneSub\\Sub");
    List oneSub = Path("OneSub");
    List desktop = SpecialFolder(CSIDL_DESKTOP);
    {
        SettingsChange change([](SettingsRecord& r) { r.IncludeParent = 0; });
        EXPECT_FALSE(ParentEntryWanted(sub.get(), &RootLevel, FolderOnScreen)) << "IncludeParent off";
    }
    SettingsChange change([](SettingsRecord& r) { r.IncludeParent = 1; });
    AllocationCounter allocations;
    EXPECT_TRUE(ParentEntryWanted(sub.get(), &RootLevel, FolderOnScreen));
    // the root level stands for the clicked item: its folder is not on screen
    RootLevel.folder = oneSub.get();
    EXPECT_TRUE(ParentEntryWanted(sub.get(), &RootLevel, FolderOnScreen));
    EXPECT_FALSE(ParentEntryWanted(nullptr, &RootLevel, FolderOnScreen));
    EXPECT_FALSE(ParentEntryWanted(desktop.get(), &RootLevel, FolderOnScreen))
        << "the desktop has no parent to offer";
    EXPECT_EQ(allocations.Live(), 0) << "blocks left behind";
}

// Sub's parent is OneSub, so each row comes down to whether a level that counts as on screen lists
// OneSub. Rows 4 and 6 differ only in the abort flag: level 1 lists OneSub in both, but the
// aborted search never gets to it and the parent entry is wanted. In row 5 OneSub is listed only
// by level 3 while the current level is 1, so it does not count.
TEST_F(FolderTests, ParentEntryOnlyWhereTheParentIsNotOnScreen)
{
    SettingsChange change([](SettingsRecord& r) { r.IncludeParent = 1; });
    List oneSub = Path("OneSub");
    List linkOnly = Path("LinkOnly");
    List empty = Path("Empty");
    // The shortcut lies in LinkOnly but its target is OneSub\Sub. The folder that holds the entry
    // and the target's parent therefore differ, which an ordinary entry cannot show.
    Entry shortcut = EntryOf(Path("LinkOnly\\ToSub.lnk").get());
    ASSERT_NE(shortcut.link, nullptr) << "the shortcut was not followed";
    List sub = Path("OneSub\\Sub");

    MenuLevel first{}, second{}, stale{};
    struct Case {
        const char* what;
        LPCITEMIDLIST entryTarget;
        MenuLevel* level;        // the level that holds the entry
        LPCITEMIDLIST firstFolder, secondFolder, staleFolder;
        // When false, the level is reachable only through the level argument. Row 2 still expects
        // false, so the entry's own level must count before it is in the table.
        bool secondPublished;    // level 2 is in LevelTable
        UINT32 currentLevel;     // level part of CurrentItemId
        bool aborted;
        bool expected;
    } cases[] = {
        {"an entry of level 2 inside the folder level 2 lists", sub.get(), &second, empty.get(), oneSub.get(),
         nullptr, true, 1, false, false},
        {"the same before level 2 is published", sub.get(), &second, empty.get(), oneSub.get(), nullptr, false, 1,
         false, false},
        {"a followed shortcut of level 1, its target's parent not listed", shortcut.target.get(), &first,
         linkOnly.get(), nullptr, nullptr, false, 0, false, true},
        {"a followed shortcut of level 2 while level 1 lists its target's parent", shortcut.target.get(),
         &second, oneSub.get(), linkOnly.get(), nullptr, true, 1, false, false},
        {"a level beyond the current one is not on screen", shortcut.target.get(), &second, empty.get(),
         linkOnly.get(), oneSub.get(), true, 1, false, true},
        {"an aborted level stops the search", shortcut.target.get(), &second, oneSub.get(), linkOnly.get(),
         nullptr, true, 1, true, true},
    };
    for (const Case& c : cases) {
        // The levels only borrow these lists; the locals above own them and outlive the loop.
        first.folder = const_cast<LPITEMIDLIST>(c.firstFolder);
        second.folder = const_cast<LPITEMIDLIST>(c.secondFolder);
        stale.folder = const_cast<LPITEMIDLIST>(c.staleFolder);
        first.abort = second.abort = c.aborted ? 1 : 0;
        LevelTable[1] = &first;
        // Slots 2 and 3 are written in every round, null included, so that no level from an
        // earlier row stays in the table.
        LevelTable[2] = c.secondPublished ? &second : nullptr;
        LevelTable[3] = c.staleFolder ? &stale : nullptr;
        CurrentItemId = MakeItemCommandId(c.currentLevel, 0);
        AllocationCounter allocations;
        EXPECT_EQ(ParentEntryWanted(c.entryTarget, c.level, FolderOnScreen), c.expected) << c.what;
        EXPECT_EQ(allocations.Live(), 0) << c.what << ": blocks left behind";
    }
}

TEST_F(FolderTests, ParentEntryAtTheTopOfTheTable)
{
    SettingsChange change([](SettingsRecord& r) { r.IncludeParent = 1; });
    List oneSub = Path("OneSub");
    List empty = Path("Empty");
    List sub = Path("OneSub\\Sub");
    MenuLevel top{}, holder{};
    top.folder = oneSub.get();
    holder.folder = empty.get();
    // the deepest level the table holds: the search starts at its last entry
    LevelTable[LevelCount - 1] = &top;
    CurrentItemId = MakeItemCommandId(LevelCount - 1, 0);
    EXPECT_FALSE(ParentEntryWanted(sub.get(), &holder, FolderOnScreen));
    LevelTable[LevelCount - 1] = nullptr;
    EXPECT_TRUE(ParentEntryWanted(sub.get(), &holder, FolderOnScreen));
}

// The desktop folder the library binds from, its calls counted, and those of
// every folder bound through it, for as long as this lives.
class CountedDesktop {
public:
    // The wrapper is given counts by the constructor body, after the members have been built.
    // Folders it hands out report to the same counts, so they must be released before this object
    // goes.
    CountedDesktop() : real(DesktopFolder) { DesktopFolder = CountingFolder(real, counts); }
    ~CountedDesktop()
    {
        // The global is the pointer through which the wrapper is released, so this has to happen
        // before the real folder is put back.
        DesktopFolder->Release();
        DesktopFolder = real;
    }
    // A copy would release the wrapper and restore the global a second time.
    CountedDesktop(const CountedDesktop&) = delete;
    CountedDesktop& operator=(const CountedDesktop&) = delete;

    FolderCallCounts counts;

private:
    IShellFolder* real;
};

// One enumeration with no names read means attributes were enough; two mean a second pass had to
// read names. OneSub is settled by Sub in the first pass. TextOnly with doc listed finds no folder
// there, so names are read in a second pass, where b.doc passes.
TEST_F(FolderTests, ChildrenAreSoughtByTheirAttributesBeforeAnyNameIsRead)
{
    auto listsOnly = [](const char* list) {
        // Captures the pointer and not the text, which works because the callers pass string
        // literals.
        return [list](SettingsRecord& r) {
            r.UseExtensions = 1;
            lstrcpyA(r.ExtensionList, list);
        };
    };
    struct Case {
        const char* folder;
        const char* what;
        std::function<void(SettingsRecord&)> edit;
        bool expected;
        bool namesRead;
        int enumerations;
    } cases[] = {
        { "OneSub", "a subfolder beside a file the filter must name", listsOnly("exe"), true, false, 1 },
        { "TextOnly", "every file passes", listsOnly("*"), true, false, 1 },
        { "TextOnly", "no file passes without extensions", [](SettingsRecord& r) { r.UseExtensions = 0; }, false,
          false, 1 },
        { "TextOnly", "a file the filter lets through by name", listsOnly("doc"), true, true, 2 },
        { "TextOnly", "files the filter leaves out by name", listsOnly("exe"), false, true, 2 },
        { "LinkOnly", "a shortcut to be followed", [](SettingsRecord& r) { r.IncludeShortcuts = 1; }, true, true, 2 },
        { "Empty", "no children", [](SettingsRecord&) {}, false, false, 1 },
        { "HiddenOnly", "hidden children left out", [](SettingsRecord& r) { r.HiddenFolders = 0; }, false, false, 1 },
    };
    for (const Case& c : cases) {
        SettingsChange change(c.edit);
        Entry entry = Folder(c.folder);
        MenuLevel level{};
        AllocationCounter allocations;
        // Installed after the entry has been described, so the binding and naming done by EntryOf
        // are not counted.
        CountedDesktop desktop;
        EXPECT_EQ(HasDisplayableChildren(entry.target.get(), entry.flags, &level), c.expected)
            << c.folder << ": " << c.what;
        EXPECT_EQ(allocations.Live(), 0) << c.folder << ": " << c.what << ": blocks left behind";
        // Only whether names were read is checked, not how many, while the number of enumerations
        // must match exactly.
        EXPECT_EQ(desktop.counts.names > 0, c.namesRead) << c.folder << ": " << c.what << ": " << desktop.counts.names
                                                         << " names read";
        EXPECT_EQ(desktop.counts.enumerations, c.enumerations) << c.folder << ": " << c.what;
    }
}

TEST(IdListEquality, SameItemThroughTheDesktop)
{
    AttachLibraryCode();
    // Declared before the lists so that it is destroyed after them. This test has no fixture to
    // attach the library or start COM for it.
    ComScope com;
    List drives = SpecialFolder(CSIDL_DRIVES), controls = SpecialFolder(CSIDL_CONTROLS);
    // The copy lies at another address, so equality has to come from the items and not from the
    // pointers.
    List copy(IdListCopy(drives.get()));
    EXPECT_TRUE(SameIdList(drives.get(), copy.get()));
    EXPECT_FALSE(SameIdList(drives.get(), controls.get()));
    EXPECT_FALSE(SameIdList(drives.get(), nullptr));
}

} // namespace
