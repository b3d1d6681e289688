// Item descriptions on real shell objects: a fixture tree on the Wine drive
// with shortcuts written through IShellLinkA, plus a scripted folder for the
// failures the real shell does not produce.
#include "base/module_state.h"
#include "settings/settings.h"
#include "shell/bounded_text.h"
#include "shell/item_description.h"
#include "shell/shell_idlist.h"
#include "tests/support/malloc_spy.h"
#include "tests/support/model_fixture.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace shell_test;

// Checks how an item of a shell folder is turned into a menu record: its bound folder, bounded
// name, shortcut target, flags and icon indices. The small helpers are tested first and
// DescribeItem, which fills the whole record, after them. Real items are built once for the suite,
// and each test reaches them through rootList and rootFolder, which SetUp prepares. Where the
// shell will not fail on demand, a scripted folder takes the place of rootFolder. Results that
// come back as raw lists belong to the test, which frees them, in several tests under a count of
// live shell allocations.
constexpr char Unavailable[] = "(Name unavailable)";
// StrRetToText must reject this value, so it has to differ from the three STRRET kinds that the
// scripted folder and the tests use.
constexpr UINT UnknownKind = 7;

// Compares through the shell rather than byte by byte, so two separately built lists for one item
// count as equal. CompareIDs puts its order in the low 16 bits of the result, where 0 means equal.
// A null list on either side gives false, so a missing target fails an expectation instead of
// reaching the shell.
bool SameItem(LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    return a && b && (DesktopFolder->CompareIDs(0, a, b) & 0xFFFF) == 0;
}

// Used just for failure messages, so each failure becomes a readable word instead of an assertion.
// It takes a list that starts at the desktop, because it is the desktop folder that is asked.
std::string ParsingName(LPCITEMIDLIST absolute)
{
    if (!absolute)
        return "(null)";
    STRRET name = {};
    // Only a wide answer is read; one of another kind is reported as having no name.
    if (DesktopFolder->GetDisplayNameOf(absolute, SHGDN_FORPARSING, &name) != S_OK || name.uType != STRRET_WSTR)
        return "(no name)";
    char text[MAX_PATH] = {};
    WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, text, sizeof text, nullptr, nullptr);
    // The shell hands the wide string over to the caller, so it is freed here once it has been
    // converted.
    CoTaskMemFree(name.pOleStr);
    return text;
}

// The string comes from the COM task allocator because whoever reads a STRRET_WSTR record frees it
// with that allocator.
WCHAR* ShellWideString(const std::wstring& text)
{
    // The extra character is the terminator: "Report.txt" has 10 characters and takes 11 * 2 = 22
    // bytes.
    size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    WCHAR* copy = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
    std::memcpy(copy, text.c_str(), bytes);
    return copy;
}

// A folder that answers from a script and records what it was asked.
class ScriptedFolder final : public IShellFolder {
public:
    // One reply to GetDisplayNameOf. The text is put in the record even when the result is a
    // failure, so a test can tell whether a caller wrongly uses it.
    struct Answer {
        HRESULT result;
        UINT kind;
        const char* text;
    };
    // Replies are used up from the front, one per call. Once the script is empty, and from the
    // start if a test sets none, each name request fails.
    std::deque<Answer> names;
    std::vector<DWORD> askedKinds;
    HRESULT attributeResult = E_FAIL;
    SFGAOF attributes = 0;
    // Starts at 1 for the test's own hold. Release only counts down and never deletes, so the
    // object can live on the stack and a test can read the count afterwards.
    LONG references = 1;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override
    {
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IShellFolder))
            return E_NOINTERFACE;
        *object = static_cast<IShellFolder*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    STDMETHODIMP_(ULONG) Release() override { return --references; }
    STDMETHODIMP ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, LPITEMIDLIST*, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumObjects(HWND, SHCONTF, IEnumIDList**) override { return E_NOTIMPL; }
    // Refusing each bind, with the out pointer cleared, is what drives BindToFolder into its two
    // outcomes: the folder itself for an empty list, null for a list that names an item.
    STDMETHODIMP BindToObject(LPCITEMIDLIST, IBindCtx*, REFIID, void** object) override
    {
        *object = nullptr;
        return E_FAIL;
    }
    STDMETHODIMP BindToStorage(LPCITEMIDLIST, IBindCtx*, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHODIMP CompareIDs(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST) override { return E_NOTIMPL; }
    STDMETHODIMP CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHODIMP GetAttributesOf(UINT, LPCITEMIDLIST*, SFGAOF* inOut) override
    {
        // The caller's requested bits are ignored and the scripted ones are answered as they are,
        // so a test can return bits that were not asked for. On failure the caller's value stays
        // untouched.
        if (attributeResult == S_OK)
            *inOut = attributes;
        return attributeResult;
    }
    STDMETHODIMP GetUIObjectOf(HWND, UINT, LPCITEMIDLIST*, REFIID, UINT*, void**) override { return E_NOTIMPL; }
    STDMETHODIMP GetDisplayNameOf(LPCITEMIDLIST, SHGDNF kind, STRRET* name) override
    {
        // Recorded before the script is looked at, so a request that fails for want of an answer
        // is counted as well.
        askedKinds.push_back(kind);
        if (names.empty())
            return E_FAIL;
        Answer answer = names.front();
        names.pop_front();
        name->uType = answer.kind;
        if (answer.kind == STRRET_WSTR) {
            // Each char is widened on its own, which is right for the plain ASCII texts of the
            // scripts.
            std::string text = answer.text;
            name->pOleStr = ShellWideString(std::wstring(text.begin(), text.end()));
        } else if (answer.kind == STRRET_CSTR) {
            // The copy is limited to the record's own array and ends in a terminator. For an
            // unknown kind neither branch runs and no text is set.
            lstrcpynA(name->cStr, answer.text, sizeof name->cStr);
        }
        // The result is returned separately from the filled record, which allows S_FALSE or E_FAIL
        // together with a readable text.
        return answer.result;
    }
    STDMETHODIMP SetNameOf(HWND, LPCITEMIDLIST, LPCOLESTR, SHGDNF, LPITEMIDLIST*) override { return E_NOTIMPL; }
};

// C:\treelace-tests\describe with a folder, a file and five shortcuts: to the
// folder, to the file, to a file deleted afterwards, a damaged one, and one to
// an item below the file, whose last identifier names the folder
// describe-victim on the desktop.
class ItemDescription : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AttachLibraryCode();
        // This scope covers only the building of the tree; each test has its own COM scope as a
        // member of the fixture.
        ComScope com;
        Root = FreshFixtureFolder("describe");
        CreateDirectoryA((Root + "\\Folder").c_str(), nullptr);
        WriteFile(Root + "\\Folder\\inner.txt");
        WriteFile(Root + "\\Plain.txt");
        WriteFile(Root + "\\Vanished.txt");
        // The chain stops at the first shortcut that cannot be written. The flag is kept and
        // checked in SetUp, so a broken fixture fails each test there rather than in some later
        // expectation.
        ShortcutsSaved = SaveShortcut(Root + "\\ToFolder.lnk", Root + "\\Folder")
            && SaveShortcut(Root + "\\ToFile.lnk", Root + "\\Plain.txt")
            && SaveShortcut(Root + "\\Gone.lnk", Root + "\\Vanished.txt");
        // The list is taken while the file still exists, after Gone.lnk was written and before the
        // deletion below. release() passes it to the static pointer, so TearDownTestSuite has to
        // free it.
        VanishedList = AbsoluteList(Root + "\\Vanished.txt").release();
        DeleteFileA((Root + "\\Vanished.txt").c_str());
        WriteFile(Root + "\\Damaged.lnk", "this is not a shortcut");
        CreateDirectoryA(Victim().c_str(), nullptr);
        // The victim folder must be created before its list is asked for. The list holds just the
        // last identifier, relative to the desktop, and that is what gets appended below
        // Plain.txt.
        List victim(DesktopChildList(VictimName));
        ShortcutsSaved = ShortcutsSaved
            && SaveShortcutTo(Root + "\\BelowFile.lnk", ListBelowFile(Root + "\\Plain.txt", victim.get()).get());
    }
    static void TearDownTestSuite()
    {
        FreeShellBlock(VanishedList);
        RemoveTree(Root);
        RemoveTree(Victim());
    }

    static constexpr char VictimName[] = "describe-victim";
    static std::string Victim() { return DesktopDirectory() + "\\" + VictimName; }

    void SetUp() override
    {
        ASSERT_TRUE(ShortcutsSaved) << "fixture shortcuts could not be written";
        rootList = AbsoluteList(Root);
        ASSERT_NE(rootList, nullptr) << Root;
        // The reference this gives is held in a raw pointer, so TearDown has to release it.
        ASSERT_EQ(DesktopFolder->BindToObject(rootList.get(), nullptr, IID_IShellFolder,
                                              reinterpret_cast<void**>(&rootFolder)), S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp has failed, and then there may be no
        // folder to release.
        if (rootFolder)
            rootFolder->Release();
    }

    // Absolute lists start at the desktop and suit DesktopFolder and SameItem; Child lists are
    // relative to the item's own folder and go together with rootFolder.
    List Absolute(const char* name) const { return AbsoluteList(Root + "\\" + name); }
    List Child(const char* name) const { return ChildListOf(Root + "\\" + name); }

    static std::string Root;
    static bool ShortcutsSaved;
    static LPITEMIDLIST VanishedList;
    // Declared before rootList, so it is destroyed after it: the list is freed while COM is still
    // initialized.
    ComScope com;
    List rootList;
    IShellFolder* rootFolder = nullptr;
};

std::string ItemDescription::Root;
bool ItemDescription::ShortcutsSaved;
LPITEMIDLIST ItemDescription::VanishedList;

TEST_F(ItemDescription, BindToFolderGivesTheFolderOrNothing)
{
    IShellFolder* bound = BindToFolder(DesktopFolder, rootList.get());
    ASSERT_NE(bound, nullptr);
    EXPECT_NE(bound, DesktopFolder) << "the fixture folder binds to its own object";
    // A writable array, since ParseDisplayName takes a non-const string.
    WCHAR plain[] = L"Plain.txt";
    LPITEMIDLIST child = nullptr;
    EXPECT_EQ(bound->ParseDisplayName(nullptr, nullptr, plain, nullptr, &child, nullptr), S_OK)
        << "the bound object is not the fixture folder";
    FreeShellBlock(child);
    bound->Release();

    // Wine's desktop binds nothing for the empty list: the desktop itself comes back
    List desktop(IdListCopy(reinterpret_cast<LPCITEMIDLIST>("\0\0")));
    // The result carries a reference even when it is the folder that was passed in, so it is
    // released like a freshly bound one.
    IShellFolder* self = BindToFolder(DesktopFolder, desktop.get());
    EXPECT_EQ(self, DesktopFolder);
    if (self)
        self->Release();

    ScriptedFolder refuser;
    IShellFolder* fallback = BindToFolder(&refuser, desktop.get());
    EXPECT_EQ(fallback, &refuser);
    // 1 from the start plus 1 taken by BindToFolder. Without the second, a caller that releases
    // the result would give up a reference it never owned.
    EXPECT_EQ(refuser.references, 2) << "the folder handed back carries one more reference";

    // a list that names something below the folder is never the folder itself
    ScriptedFolder refusesChildren;
    List plainChild = Child("Plain.txt");
    EXPECT_EQ(BindToFolder(&refusesChildren, plainChild.get()), nullptr);
    EXPECT_EQ(refusesChildren.references, 1) << "a reference was taken on a failed bind";
    List plainFile = Absolute("Plain.txt");
    IShellFolder* file = BindToFolder(DesktopFolder, plainFile.get());
    // The message tells apart a real bind to the file from a wrong fallback to the desktop.
    EXPECT_EQ(file, nullptr) << "a file was bound as a folder" << (file == DesktopFolder ? ": the desktop" : "");
    if (file)
        file->Release();
}

TEST(BoundedText, CutsAtWholeCharactersAndTerminates)
{
    // Stands in for a double-byte code page with a single lead byte, so the cases do not depend on
    // the machine's own code page.
    auto leadIs81 = [](unsigned char byte) { return byte == 0x81; };
    struct Case {
        const char* source;
        size_t sourceLimit;
        // The size includes the terminator. With size 4, "abcdef" leaves room for 3 characters and
        // gives "abc". The source "ab" plus a pair has its lead byte in the third place and no
        // room for the trail byte, so the double-byte case stops at "ab" with length 2.
        size_t size;
        bool doubleByte;
        const char* expected;
    } cases[] = {
        {"abc", 10, 10, false, "abc"},
        {"abcdef", 10, 4, false, "abc"},
        {"abcdef", 2, 10, false, "ab"},
        {"ab\x81\x40", 10, 4, true, "ab"},           // the pair would not fit whole
        {"ab\x81\x40", 10, 5, true, "ab\x81\x40"},
        {"ab\x81\x40", 10, 4, false, "ab\x81"},      // single-byte: cut anywhere
        {"ab\x81", 10, 10, true, "ab\x81"},          // a lone lead byte at the end
        {"", 10, 1, false, ""},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The fill makes a write past the end visible. The largest size is 10, so the byte checked
        // after it stays inside the 16-byte buffer.
        std::memset(buffer, '#', sizeof buffer);
        // The plus turns the lambda into a plain function pointer, the type the null alternative
        // needs. Null selects single-byte cutting.
        size_t length = CopyTextCut(buffer, c.size, c.source, c.sourceLimit, c.doubleByte ? +leadIs81 : nullptr);
        EXPECT_STREQ(buffer, c.expected) << "source \"" << c.source << "\" into " << c.size;
        EXPECT_EQ(length, std::strlen(c.expected));
        EXPECT_EQ(buffer[c.size], '#') << "wrote past " << c.size << " bytes";
    }
}

TEST_F(ItemDescription, StrRetToTextReadsEveryKind)
{
    // Created before the wide string is allocated, so the count returns to 0 only when
    // StrRetToText has freed that string.
    AllocationCounter allocations;
    ASSERT_TRUE(allocations.Registered());
    char text[ItemNameSize];

    STRRET wide = {};
    wide.uType = STRRET_WSTR;
    wide.pOleStr = ShellWideString(L"Report.txt");
    // No list is passed for the wide and in-record kinds, since their text does not lie in the
    // list.
    EXPECT_TRUE(StrRetToText(nullptr, &wide, text));
    EXPECT_STREQ(text, "Report.txt");
    EXPECT_EQ(allocations.Live(), 0) << "the wide string was not freed";

    STRRET inRecord = {};
    inRecord.uType = STRRET_CSTR;
    lstrcpyA(inRecord.cStr, "In the record");
    EXPECT_TRUE(StrRetToText(nullptr, &inRecord, text));
    EXPECT_STREQ(text, "In the record");

    // one identifier holding "Offset name" after two bytes of its own data
    const char identifier[] = "\x10\0ab" "Offset name\0" "\0\0\0\0";
    // The identifier's size field says 16: 2 bytes for the field itself, 2 of data, and 12 for the
    // 11 letters and their terminator. The text therefore starts at offset 4.
    STRRET offset = {};
    offset.uType = STRRET_OFFSET;
    offset.uOffset = 4;
    EXPECT_TRUE(StrRetToText(reinterpret_cast<LPCITEMIDLIST>(identifier), &offset, text));
    EXPECT_STREQ(text, "Offset name");

    // 0x40 is 64, far past the 16-byte identifier and the end mark behind it. The call has to fail
    // and also empty the buffer, so that the earlier text is not taken for a name.
    offset.uOffset = 0x40;
    std::strcpy(text, "stale");
    EXPECT_FALSE(StrRetToText(reinterpret_cast<LPCITEMIDLIST>(identifier), &offset, text))
        << "an offset beyond the list was read";
    EXPECT_STREQ(text, "");

    STRRET unknown = {};
    unknown.uType = UnknownKind;
    std::strcpy(text, "stale");
    EXPECT_FALSE(StrRetToText(nullptr, &unknown, text));
    EXPECT_STREQ(text, "") << "an unknown kind left the buffer as it was";

    // The kind promises a wide string but the pointer is null, which counts as no name.
    STRRET missing = {};
    missing.uType = STRRET_WSTR;
    EXPECT_FALSE(StrRetToText(nullptr, &missing, text));
}

TEST_F(ItemDescription, StrRetToTextCutsOverlongNames)
{
    // The guard lies directly behind the text, so a write past the name buffer changes its '#'
    // bytes.
    struct Guarded {
        char text[ItemNameSize];
        char guard[16];
    } out;
    const std::string longName(300, 'n');
    // All three kinds must give the same cut: 259 letters and a terminator in the 260-byte buffer.
    auto check = [&](const char* kind) {
        EXPECT_EQ(std::strlen(out.text), size_t(ItemNameSize - 1)) << kind;
        EXPECT_EQ(std::string(out.text), longName.substr(0, ItemNameSize - 1)) << kind;
        EXPECT_EQ(std::string(out.guard, sizeof out.guard), std::string(sizeof out.guard, '#'))
            << kind << ": wrote past the 260-byte buffer";
    };

    // Both members are refilled before each kind, so nothing left by the previous one can satisfy
    // the check.
    std::memset(&out, '#', sizeof out);
    STRRET wide = {};
    wide.uType = STRRET_WSTR;
    wide.pOleStr = ShellWideString(std::wstring(longName.begin(), longName.end()));
    EXPECT_TRUE(StrRetToText(nullptr, &wide, out.text));
    check("wide");

    std::memset(&out, '#', sizeof out);
    STRRET inRecord = {};
    inRecord.uType = STRRET_CSTR;
    // The whole array is letters, so the reader has to stop at the end of the record instead of
    // searching for a terminator.
    std::memset(inRecord.cStr, 'n', sizeof inRecord.cStr);   // no terminator at all
    EXPECT_TRUE(StrRetToText(nullptr, &inRecord, out.text));
    check("in record");

    std::memset(&out, '#', sizeof out);
    // 2 bytes of size, 300 letters, 1 terminator and 2 bytes of end mark make 305. The size field
    // leaves out the end mark and so holds 303. The zero fill supplies both the terminator and the
    // end mark.
    std::vector<char> list(2 + longName.size() + 1 + 2, 0);
    uint16_t size = uint16_t(list.size() - 2);
    std::memcpy(&list[0], &size, sizeof size);
    std::memcpy(&list[2], longName.c_str(), longName.size());
    STRRET offset = {};
    offset.uType = STRRET_OFFSET;
    offset.uOffset = 2;
    EXPECT_TRUE(StrRetToText(reinterpret_cast<LPCITEMIDLIST>(list.data()), &offset, out.text));
    check("offset");
}

TEST_F(ItemDescription, GetItemNameRetriesParsingNamesOnce)
{
    // The rule under test: only a request for exactly SHGDN_FORPARSING is repeated, once, as
    // SHGDN_INFOLDER. A try fails when the result is not S_OK or when its record cannot be read,
    // so S_OK with an unknown kind leads to the second try too. After the last failure the text is
    // the placeholder and the result is false.
    struct Case {
        const char* what;
        DWORD kind;
        std::vector<ScriptedFolder::Answer> answers;
        std::vector<DWORD> expectedAsks;
        const char* expectedText;
        bool expectedResult;
    } cases[] = {
        {"in-folder name", SHGDN_INFOLDER, {{S_OK, STRRET_WSTR, "Shown"}}, {SHGDN_INFOLDER}, "Shown", true},
        {"parsing name fails, in-folder name works", SHGDN_FORPARSING,
         {{E_FAIL, STRRET_CSTR, "x"}, {S_OK, STRRET_CSTR, "In folder"}},
         {SHGDN_FORPARSING, SHGDN_INFOLDER}, "In folder", true},
        {"both fail", SHGDN_FORPARSING, {{E_FAIL, STRRET_CSTR, "x"}, {E_FAIL, STRRET_CSTR, "y"}},
         {SHGDN_FORPARSING, SHGDN_INFOLDER}, Unavailable, false},
        {"in-folder name fails: no second try", SHGDN_INFOLDER, {{E_FAIL, STRRET_CSTR, "x"}},
         {SHGDN_INFOLDER}, Unavailable, false},
        {"combined kind fails: no second try", SHGDN_FORPARSING | SHGDN_INFOLDER, {{E_FAIL, STRRET_CSTR, "x"}},
         {SHGDN_FORPARSING | SHGDN_INFOLDER}, Unavailable, false},
        {"S_FALSE counts as failure", SHGDN_INFOLDER, {{S_FALSE, STRRET_CSTR, "Not taken"}},
         {SHGDN_INFOLDER}, Unavailable, false},
        {"unknown kind counts as failure", SHGDN_FORPARSING,
         {{S_OK, UnknownKind, ""}, {S_OK, STRRET_CSTR, "Second"}},
         {SHGDN_FORPARSING, SHGDN_INFOLDER}, "Second", true},
    };
    // The scripted folder ignores the list, so one that exists already will do.
    LPCITEMIDLIST anyList = rootList.get();
    for (const Case& c : cases) {
        ScriptedFolder folder;
        folder.names.assign(c.answers.begin(), c.answers.end());
        char text[ItemNameSize] = "stale";
        EXPECT_EQ(GetItemName(&folder, anyList, text, c.kind), c.expectedResult) << c.what;
        EXPECT_STREQ(text, c.expectedText) << c.what;
        // Comparing the whole sequence catches a missing retry, one too many, and a wrong order.
        EXPECT_EQ(folder.askedKinds, c.expectedAsks) << c.what;
    }

    List plain = Child("Plain.txt");
    char text[ItemNameSize];
    EXPECT_TRUE(GetItemName(rootFolder, plain.get(), text, SHGDN_FORPARSING));
    EXPECT_EQ(std::string(text), Root + "\\Plain.txt");
    EXPECT_TRUE(GetItemName(rootFolder, plain.get(), text, SHGDN_INFOLDER));
    EXPECT_STREQ(text, "Plain.txt");
}

TEST_F(ItemDescription, ShortcutTargetsAreReadNotResolved)
{
    // Held in variables for the whole test, because the table below keeps only raw pointers into
    // them.
    List folder = Absolute("Folder"), plain = Absolute("Plain.txt");
    struct Case {
        const char* file;
        LPCITEMIDLIST expected;   // null: no target
    } cases[] = {
        {"ToFolder.lnk", folder.get()},
        {"ToFile.lnk", plain.get()},
        {"Gone.lnk", VanishedList},
        {"Damaged.lnk", nullptr},
        {"Plain.txt", nullptr},
    };
    for (const Case& c : cases) {
        List child = Child(c.file);
        // Starts after the child list was made, so only the blocks of GetShortcutTarget are
        // counted. The target has to be reset before the count is read.
        AllocationCounter allocations;
        List target(GetShortcutTarget(rootFolder, child.get()));
        if (c.expected)
            EXPECT_TRUE(SameItem(target.get(), c.expected)) << c.file << " gave " << ParsingName(target.get());
        else
            EXPECT_EQ(target, nullptr) << c.file << " gave " << ParsingName(target.get());
        target.reset();
        EXPECT_EQ(allocations.Live(), 0) << c.file << ": blocks left behind";
    }

    // With an empty script the request for the shortcut's path fails, although the list itself
    // names a good shortcut.
    ScriptedFolder nameless;
    List link = Child("ToFolder.lnk");
    EXPECT_EQ(GetShortcutTarget(&nameless, link.get()), nullptr) << "a shortcut without a path has no target";
}

// Typed to match the flags it is compared with. As a mustHave value it demands nothing, as for
// Gone.lnk, whose target no longer exists.
constexpr UINT32 NoBits = 0;

TEST_F(ItemDescription, DescribeItemFollowsShortcutsWhenAsked)
{
    // A followed row takes target, flags and altName from the shortcut's target, while the name
    // stays that of the shortcut. A shortcut that cannot be followed is described as itself. Flags
    // are tested by required and forbidden bits, since the real shell may report others as well.
    struct Case {
        const char* file;
        uint32_t includeShortcuts;
        const char* targetPath;   // the item itself when null
        bool followed;
        UINT32 mustHave;
        UINT32 mustLack;
        const char* altName;      // the item's own name when null
    } cases[] = {
        {"Folder", 1, nullptr, false, SFGAO_FOLDER | SFGAO_FILESYSTEM, SFGAO_LINK, nullptr},
        {"Plain.txt", 1, nullptr, false, SFGAO_FILESYSTEM, SFGAO_FOLDER | SFGAO_LINK, nullptr},
        {"ToFolder.lnk", 1, "Folder", true, SFGAO_FOLDER | SFGAO_FILESYSTEM, SFGAO_LINK, "Folder"},
        {"ToFolder.lnk", 0, nullptr, false, SFGAO_LINK | SFGAO_FILESYSTEM, SFGAO_FOLDER, nullptr},
        {"ToFile.lnk", 1, "Plain.txt", true, SFGAO_FILESYSTEM, SFGAO_FOLDER | SFGAO_LINK, "Plain.txt"},
        {"Gone.lnk", 1, "Vanished.txt", true, NoBits, SFGAO_LINK, "Vanished.txt"},
        {"Damaged.lnk", 1, nullptr, false, SFGAO_LINK, SFGAO_FOLDER, nullptr},
        // its target's folder cannot be bound; the desktop's describe-victim is no stand-in
        {"BelowFile.lnk", 1, nullptr, false, SFGAO_LINK | SFGAO_FILESYSTEM, SFGAO_FOLDER, nullptr},
    };
    for (const Case& c : cases) {
        SettingsChange change([&c](SettingsRecord& r) { r.IncludeShortcuts = c.includeShortcuts; });
        List child = Child(c.file);
        List self = Absolute(c.file);
        MenuItem item{};
        // Just a value to compare, never used as a menu. DescribeItem must leave the submenu and
        // both icons alone and only reset examined, so each starts with a value that would show a
        // change.
        HMENU sentinelMenu = reinterpret_cast<HMENU>(0x1234);
        item.submenu = sentinelMenu;
        item.icon = 11;
        item.openIcon = 12;
        item.examined = 1;
        char altName[ItemNameSize] = "stale";
        std::string what = std::string(c.file) + (c.includeShortcuts ? " followed" : " not followed");

        // Both lists above were made earlier and are not counted. The expected list further down
        // is freed at the end of its own block, before the live count is read.
        AllocationCounter allocations;
        EXPECT_TRUE(DescribeItem(SHGDN_INFOLDER, rootList.get(), child.get(), rootFolder, item, altName)) << what;

        char name[ItemNameSize];
        GetItemName(rootFolder, child.get(), name, SHGDN_INFOLDER);
        EXPECT_STREQ(item.name, name) << what << ": the name is always the item's own";
        if (c.targetPath) {
            // The deleted file's list is copied from the one saved by the suite. The copy is
            // needed because List frees what it holds and the saved list serves other tests.
            List expected = c.targetPath == std::string("Vanished.txt") ? List(IdListCopy(VanishedList))
                                                                        : Absolute(c.targetPath);
            EXPECT_TRUE(SameItem(item.target, expected.get())) << what << " targets " << ParsingName(item.target);
        } else {
            EXPECT_TRUE(SameItem(item.target, self.get())) << what << " targets " << ParsingName(item.target);
        }
        // A link is set when a shortcut was followed, and also when following was asked for but
        // failed. Damaged.lnk with 1 gives true through its required SFGAO_LINK bit; ToFolder.lnk
        // with 0 gives false although it has the same bit.
        bool linkExpected = c.followed || (c.includeShortcuts && (c.mustHave & SFGAO_LINK));
        if (linkExpected) {
            EXPECT_TRUE(SameItem(item.link, self.get())) << what << " link " << ParsingName(item.link);
            // The record owns both lists and they are freed one after the other below, so one
            // shared list would be freed twice.
            EXPECT_NE(item.link, item.target) << what << ": target and link must be separate lists";
        } else {
            EXPECT_EQ(item.link, nullptr) << what;
        }
        UINT32 flags = item.flags;
        EXPECT_EQ(flags & c.mustHave, c.mustHave) << what << std::hex << " flags 0x" << flags;
        EXPECT_EQ(flags & c.mustLack, NoBits) << what << std::hex << " flags 0x" << flags;
        EXPECT_EQ(flags & ~ItemAttributeMask, NoBits) << what << std::hex << ": unasked bits in 0x" << flags;
        EXPECT_STREQ(altName, c.altName ? c.altName : item.name) << what;
        EXPECT_EQ(item.examined, 0) << what;
        EXPECT_EQ(item.submenu, sentinelMenu) << what;
        EXPECT_EQ(item.icon, 11) << what;
        EXPECT_EQ(item.openIcon, 12) << what;

        FreeShellBlock(item.target);
        FreeShellBlock(item.link);
        EXPECT_EQ(allocations.Live(), 0) << what << ": blocks left behind";
    }
}

TEST_F(ItemDescription, DescribeItemWithoutParentListOrAltName)
{
    List child = Child("ToFolder.lnk");
    MenuItem item{};
    // The settings are left as they stand, so following here relies on IncludeShortcuts being on
    // already. Null for the last argument means that the caller wants no alternative name.
    EXPECT_TRUE(DescribeItem(SHGDN_INFOLDER, nullptr, child.get(), rootFolder, item, nullptr));
    ASSERT_NE(item.target, nullptr);
    EXPECT_TRUE(SameItem(item.target, Absolute("Folder").get())) << "the followed target is absolute anyway";
    // the link is the relative list copied as it was given
    ASSERT_NE(item.link, nullptr);
    EXPECT_NE(item.link, child.get());
    // The sizes are asserted first, so the byte comparison cannot run past the shorter list.
    ASSERT_EQ(IdListSize(item.link), IdListSize(child.get()));
    EXPECT_EQ(std::memcmp(item.link, child.get(), IdListSize(child.get())), 0);
    FreeShellBlock(item.target);
    FreeShellBlock(item.link);
}

TEST_F(ItemDescription, DescribeItemFallsBackWhenTheFolderRefuses)
{
    SettingsChange change([](SettingsRecord& r) { r.IncludeShortcuts = 1; });
    List child = Child("ToFolder.lnk");
    struct Case {
        const char* what;
        HRESULT attributeResult;
        SFGAOF attributes;
        UINT32 expectedFlags;
    } cases[] = {
        {"attributes refused", E_FAIL, SFGAO_FOLDER, 0},
        {"every bit answered", S_OK, 0xFFFFFFFF, ItemAttributeMask},
        {"unreadable shortcut", S_OK, SFGAO_LINK | SFGAO_FILESYSTEM, SFGAO_LINK | SFGAO_FILESYSTEM},
    };
    for (const Case& c : cases) {
        // No names are scripted, so each name request fails. That yields the placeholder for both
        // names and also leaves the shortcut without a path to read.
        ScriptedFolder folder;
        folder.attributeResult = c.attributeResult;
        folder.attributes = c.attributes;
        MenuItem item{};
        char altName[ItemNameSize];
        DescribeItem(SHGDN_INFOLDER, rootList.get(), child.get(), &folder, item, altName);
        EXPECT_STREQ(item.name, Unavailable) << c.what;
        EXPECT_STREQ(altName, Unavailable) << c.what;
        EXPECT_EQ(item.flags, c.expectedFlags) << c.what << std::hex << " flags 0x" << item.flags;
        // The target is still a full list, because it is built from the parent list and the child
        // and needs no answer from the folder.
        List self = Absolute("ToFolder.lnk");
        EXPECT_TRUE(SameItem(item.target, self.get())) << c.what << " targets " << ParsingName(item.target);
        // The second row comes here too, since the mask includes SFGAO_LINK.
        if (c.expectedFlags & SFGAO_LINK) {
            // no path, so no target: the shortcut stands for itself, in two lists
            EXPECT_TRUE(SameItem(item.link, self.get())) << c.what;
            EXPECT_NE(item.link, item.target) << c.what;
        } else {
            EXPECT_EQ(item.link, nullptr) << c.what;
        }
        FreeShellBlock(item.target);
        FreeShellBlock(item.link);
    }
}

// Asks the shell directly for the index that GetItemIcons is expected to store. With SHGFI_PIDL
// the first argument is an item list, which is why it is cast to a string pointer. A failed lookup
// gives 0, as the record starts zeroed.
int SystemIcon(LPCITEMIDLIST list, UINT extra)
{
    SHFILEINFOA info = {};
    SHGetFileInfoA(reinterpret_cast<LPCSTR>(list), 0, &info, sizeof info,
                   SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON | extra);
    return info.iIcon;
}

TEST_F(ItemDescription, GetItemIconsFromTheSystemImageList)
{
    SHFILEINFOA info = {};
    // With SHGFI_SYSICONINDEX the call returns the handle of the system image list, here the small
    // one; the index in info is not used.
    HIMAGELIST system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    ASSERT_NE(system, nullptr);

    List folder = Absolute("Folder");
    // Cleared first, so the handle found afterwards must have been stored by GetItemIcons.
    SmallImageList = nullptr;
    MenuItem item{};
    GetItemIcons(folder.get(), true, item);
    EXPECT_EQ(SmallImageList.load(), system);
    EXPECT_EQ(item.icon, SystemIcon(folder.get(), 0));
    EXPECT_EQ(item.openIcon, SystemIcon(folder.get(), SHGFI_OPENICON));
    EXPECT_NE(item.icon, item.openIcon) << "a folder's open icon is its own";

    List plain = Absolute("Plain.txt");
    // The same record is used again: with false, the folder's open icon from the call above must
    // be replaced by the file's normal icon.
    GetItemIcons(plain.get(), false, item);
    EXPECT_EQ(item.icon, SystemIcon(plain.get(), 0));
    EXPECT_EQ(item.openIcon, item.icon);

    // a lookup that fails keeps the image list the earlier ones stored
    GetItemIcons(nullptr, true, item);
    EXPECT_EQ(SmallImageList.load(), system) << "a failed lookup replaced the image list";
    // Even though an open icon was asked for, a failed lookup must not leave it different from the
    // normal one.
    EXPECT_EQ(item.openIcon, item.icon);
}

} // namespace
