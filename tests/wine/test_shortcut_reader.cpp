// One shortcut reader for many shortcut files, as a population worker uses
// it: every answer must be the one a fresh link object and a fresh binding
// give, whatever file came before (a damaged or empty one included).
#include "base/module_state.h"
#include "settings/settings.h"
#include "menus/menu_model.h"
#include "shell/item_description.h"
#include "shell/shell_idlist.h"
#include "shell/shortcut_reader.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace shell_test;

// Two nulls are equal and a null differs from any list, so "no target" can be compared like a
// target. Null never reaches CompareIDs.
bool SameItem(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    if (!a || !b)
        return a == b;
    return (DesktopFolder->CompareIDs(0, a, b) & 0xFFFF) == 0;
}

// Files in the order a reader meets them: good ones between bad ones.
const char* const Sequence[] = { "ToFolder.lnk", "NoTarget.lnk", "ToFile.lnk", "Damaged.lnk", "ToInner.lnk",
                                 "Empty.lnk", "ToFolder.lnk" };

// A well-formed shortcut that stores no target at all, only a description:
// loading it must not leave the previous file's target in the object.
bool SaveShortcutWithoutTarget(const std::string& file)
{
    return SaveShortcutWith(file, [](IShellLinkA* link) { return link->SetDescription("no target"); });
}

// The files are written once for the suite, while COM, the root's list and its binding are made
// anew for each test. Saved carries the outcome of the writing to SetUp, where a failure stops
// each test before its body.
class ShortcutReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AttachLibraryCode();
        // No fixture object exists yet, so the member `com` cannot serve here, and saving
        // shortcuts through link objects needs COM.
        ComScope com;
        Root = FreshFixtureFolder("shortcut-reader");
        CreateDirectoryA((Root + "\\Folder").c_str(), nullptr);
        CreateDirectoryA((Root + "\\Other").c_str(), nullptr);
        WriteFile(Root + "\\Other\\inner.txt");
        WriteFile(Root + "\\Plain.txt");
        WriteFile(Root + "\\Damaged.lnk", "this is not a shortcut");
        WriteFile(Root + "\\Empty.lnk", "");
        // The chain stops at the first shortcut that cannot be saved, and Saved then stays false
        // for the whole suite.
        Saved = SaveShortcut(Root + "\\ToFolder.lnk", Root + "\\Folder")
            && SaveShortcut(Root + "\\ToFile.lnk", Root + "\\Plain.txt")
            && SaveShortcut(Root + "\\ToInner.lnk", Root + "\\Other\\inner.txt")
            && SaveShortcutWithoutTarget(Root + "\\NoTarget.lnk");
    }

    void SetUp() override
    {
        ASSERT_TRUE(Saved) << "the fixture's shortcuts could not be written";
        rootList = AbsoluteList(Root);
        ASSERT_TRUE(rootList) << "no list for " << Root;
        folder = BindToFolder(DesktopFolder, rootList.get());
    }
    void TearDown() override
    {
        // TearDown runs even when an assertion ended SetUp early, and the folder is still null
        // then.
        if (folder)
            folder->Release();
    }

    static std::string Root;
    static bool Saved;
    // Declared before rootList because members are destroyed in reverse order: COM has to outlast
    // the list. The folder is released earlier still, in TearDown.
    ComScope com;
    List rootList;
    IShellFolder* folder = nullptr;
};

std::string ShortcutReaderTest::Root;
bool ShortcutReaderTest::Saved;

TEST_F(ShortcutReaderTest, OneReaderReadsEachFileLikeAFreshLinkObject)
{
    // The reader lives across the whole loop, so anything a bad file leaves in it would show in
    // the next file's answer.
    ShortcutReader reader;
    int targets = 0;
    for (const char* name : Sequence) {
        List child = ChildListOf(Root + "\\" + name);
        ASSERT_TRUE(child) << "no list for " << name;
        List fresh(GetShortcutTarget(folder, child.get()));
        List reused(reader.Target(folder, child.get()));
        EXPECT_TRUE(SameItem(fresh.get(), reused.get()))
            << name << ": a fresh link object gave " << (fresh ? "a target" : "none") << ", the reused one "
            << (reused ? "a target" : "none") << (fresh && reused ? " (another item)" : "");
        targets += fresh ? 1 : 0;
    }
    // Of the seven entries, NoTarget, Damaged and Empty give nothing, and ToFolder counts twice.
    // The fixed number also catches the case where both ways fail alike on every file, which the
    // comparison above would accept.
    EXPECT_EQ(targets, 4) << "the four good shortcuts of the sequence have targets";
}

TEST_F(ShortcutReaderTest, KeptBindingAnswersLikeAFreshOne)
{
    ShortcutReader reader;
    // The parents run root, root, Other, root. The second entry can reuse the binding, the third
    // must replace it, and the fourth must come back to the root without answering from Other.
    const char* const targets[] = { "Folder", "Plain.txt", "Other\\inner.txt", "Plain.txt" };
    IShellFolder* previous = nullptr;
    std::string previousParent;
    for (const char* target : targets) {
        List absolute = AbsoluteList(Root + "\\" + target);
        ASSERT_TRUE(absolute) << target;
        List last(IdListSplitLast(absolute.get()));   // `absolute` is now the parent
        IShellFolder* kept = reader.BindParent(absolute.get());
        IShellFolder* fresh = BindToFolder(DesktopFolder, absolute.get());
        ASSERT_TRUE(kept && fresh) << target;
        // GetAttributesOf reads these variables as the question and overwrites them with the
        // answer, so both start with the same bits. The comparison masks them again because a
        // folder may return bits nobody asked for.
        SFGAOF keptFlags = 0x700B0000, freshFlags = 0x700B0000;
        LPCITEMIDLIST item = last.get();
        EXPECT_EQ(kept->GetAttributesOf(1, &item, &keptFlags), fresh->GetAttributesOf(1, &item, &freshFlags));
        EXPECT_EQ(keptFlags & 0x700B0000, freshFlags & 0x700B0000) << target;
        // The label only tells whether two neighbouring targets share a parent: "Plain.txt" has no
        // backslash and gives "root", "Other\\inner.txt" gives "Other".
        std::string parent = std::string(target).find('\\') == std::string::npos ? "root" : "Other";
        if (previous && parent == previousParent) {
            EXPECT_EQ(kept, previous) << target << ": the same parent is bound once";
        }
        // The previous binding is held until after the pointer comparison. Released earlier, it
        // could be destroyed and a new object could get the same address, making the equality
        // meaningless.
        if (previous)
            previous->Release();
        previous = kept;
        previousParent = parent;
        fresh->Release();
    }
    if (previous)
        previous->Release();
}

// Names the ANSI code page (1252 here) cannot spell, for the shortcut and for
// the folders that hold it: the file is loaded by its wide name. (Wine's
// shell names no path past MAX_PATH, so a path cut at 259 bytes needs a
// double-byte code page to be seen.)
TEST_F(ShortcutReaderTest, ShortcutsAreLoadedByTheirWideNames)
{
    SettingsChange follow([](SettingsRecord& s) { s.IncludeShortcuts = 1; });
    std::wstring root(Root.begin(), Root.end());
    struct Case {
        const char* what;
        std::wstring folder;
        std::wstring file;
    } cases[] = {
        { "a Cyrillic folder", root + L"\\\x041F\x0430\x043F\x043A\x0430", L"plain.lnk" },
        { "a Greek shortcut", root + L"\\plain", L"\x03A9\x03BC\x03AD\x03B3\x03B1.lnk" },
        { "both, two folders deep", root + L"\\\x041F\x0430\x043F\x043A\x0430\\\x03A9-\x0434\x0432\x0430",
          L"\x03A9-\x043A\x043B\x044E\x0447.lnk" },
    };
    List folderList = AbsoluteList(Root + "\\Folder");
    ASSERT_TRUE(folderList);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CreateDirectoryW makes one level at a time, so each prefix is created in turn. The
        // search starts at the backslash right after the root, so the first prefix is the root
        // itself; that call fails because the folder exists, and the result is ignored. For the
        // case two folders deep, the next prefix is the outer folder, and the call after the loop
        // makes the inner one.
        for (size_t at = c.folder.find(L'\\', root.size()); at != std::wstring::npos; at = c.folder.find(L'\\', at + 1))
            CreateDirectoryW(c.folder.substr(0, at).c_str(), nullptr);
        CreateDirectoryW(c.folder.c_str(), nullptr);
        std::wstring file = c.folder + L"\\" + c.file;
        ASSERT_TRUE(SaveShortcutTo(file, folderList.get())) << "the fixture shortcut could not be written";
        List parent = AbsoluteList(c.folder);
        List absolute = AbsoluteList(file);
        ASSERT_TRUE(parent && absolute);
        // After the split `absolute` is the parent's list and `child` is relative to it, which is
        // the form that `holder` understands.
        List child(IdListSplitLast(absolute.get()));
        IShellFolder* holder = BindToFolder(DesktopFolder, parent.get());
        ASSERT_NE(holder, nullptr);

        // The target is read directly first and through DescribeItem afterwards, so a failure
        // tells reading the file apart from following it.
        List target(GetShortcutTarget(holder, child.get()));
        EXPECT_TRUE(target && SameItem(target.get(), folderList.get())) << "the shortcut was not read";
        MenuItem item{};
        DescribeItem(SHGDN_INFOLDER, parent.get(), child.get(), holder, item, nullptr);
        EXPECT_TRUE(SameItem(item.target, folderList.get())) << "the shortcut was not followed";
        // The flags must describe the target and not the shortcut: the folder bit set, the link
        // bit clear.
        EXPECT_EQ(item.flags & (SFGAO_FOLDER | SFGAO_LINK), UINT32(SFGAO_FOLDER)) << std::hex << "flags 0x" << item.flags;
        // The lists in the item belong to the caller, and this plain record is not cleared any
        // other way here.
        FreeShellBlock(item.target);
        FreeShellBlock(item.link);
        holder->Release();
    }
}

TEST_F(ShortcutReaderTest, DescriptionsWithAReaderEqualThoseWithout)
{
    SettingsChange follow([](SettingsRecord& s) { s.IncludeShortcuts = 1; });
    ShortcutReader reader;
    for (const char* name : Sequence) {
        List child = ChildListOf(Root + "\\" + name);
        ASSERT_TRUE(child) << name;
        // Records and name buffers start out empty, so whatever DescribeItem leaves unset for a
        // bad shortcut compares equal instead of differing by stray stack contents.
        MenuItem alone{}, shared{};
        char aloneName[ItemNameSize] = "", sharedName[ItemNameSize] = "";
        bool aloneMade = DescribeItem(SHGDN_INFOLDER, rootList.get(), child.get(), folder, alone, aloneName);
        // The two calls differ only in the reader, which is kept from file to file; the call
        // without it is the reference.
        bool sharedMade =
            DescribeItem(SHGDN_INFOLDER, rootList.get(), child.get(), folder, shared, sharedName, &reader);
        EXPECT_EQ(aloneMade, sharedMade) << name;
        EXPECT_STREQ(alone.name, shared.name) << name;
        EXPECT_STREQ(aloneName, sharedName) << name;
        EXPECT_EQ(UINT32(alone.flags), UINT32(shared.flags)) << name;
        // For shortcuts without a target both sides may be null, which SameItem accepts; a null on
        // one side only is a difference.
        EXPECT_TRUE(SameItem(alone.target, shared.target)) << name << ": targets differ";
        EXPECT_TRUE(SameItem(alone.link, shared.link)) << name << ": links differ";
        ClearRecord(alone);
        ClearRecord(shared);
    }
}

} // namespace
