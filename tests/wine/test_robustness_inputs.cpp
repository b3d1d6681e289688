// Input the library does not control, handled without overrun or crash:
// malformed "Shell IDList Array" blocks handed to the real library's
// Initialize, registry values of every setting with the wrong type and size
// read by the real library at its start, and status bar texts longer than
// any fixed buffer measured by the fitting procedure.
#include "base/registry_names.h"
#include "base/class_ids.h"
#include "base/module_state.h"
#include "statusbar/fitting_status_bar_proc.h"
#include "tests/host/shell_item.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/idlist_array_objects.h"
#include "tests/support/owner_stand_in.h"
#include "tests/support/registry_values.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"
#include "tests/wine/snugbar_fixture.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds damaged or oversized data to the library and checks both that it survives and that its
// answers stay right. RealLibrary works on the loaded library through RealHandler, which passes an
// item to Initialize and then reads from a host menu whether the entry has a popup; that popup is
// the visible sign of which item and settings are in effect. Settings have to be in the registry
// before a RealHandler is made. StatusTexts instead runs the linked fitting procedure on a bar of
// its own and compares part edges and heap state.
constexpr int WatchdogSeconds = 300;
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

constexpr UINT FirstId = 100;
constexpr UINT LastId = 0x7FFF;
constexpr int EntryPosition = 1;   // between the separators the handler inserts at 0


// The real library loaded as the shell loads it, and one handler of it.
class RealHandler {
public:
    RealHandler()
    {
        // Every failure on the way leaves the remaining pointers null, so Ready() has to be
        // checked before the other methods, which use them untested.
        library = LoadTreelace();
        auto getClassObject = library ? ExportOf<GetClassObjectFn>(library, "DllGetClassObject") : nullptr;
        IClassFactory* factory = nullptr;
        if (!getClassObject || FAILED(getClassObject(CLSID_TreelaceHandler, IID_IClassFactory,
                                                     reinterpret_cast<void**>(&factory))))
            return;
        factory->CreateInstance(nullptr, IID_IShellExtInit, reinterpret_cast<void**>(&init));
        // The factory is needed just for this one object, which holds its own reference count and
        // outlives it.
        factory->Release();
        if (init)
            init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu));
        owner = CreateOwnerStandIn();
    }
    ~RealHandler()
    {
        // Both interfaces go before the library is freed, because their Release code lies inside
        // it.
        if (menu)
            menu->Release();
        if (init)
            init->Release();
        if (owner)
            DestroyWindow(owner);
        if (library)
            FreeLibrary(library);
    }
    // A copy would release the same interfaces and free the library a second time.
    RealHandler(const RealHandler&) = delete;
    RealHandler& operator=(const RealHandler&) = delete;

    bool Ready() const { return init && menu && owner; }
    HRESULT Initialize(IDataObject* data) { return init->Initialize(nullptr, data, nullptr); }

    // Whether the Treelace entry comes with a popup; -1 when no entry was added.
    int EntryHasPopup()
    {
        // A fresh menu for each question keeps the positions fixed: separator at 0, entry at 1,
        // separator at 2.
        HMENU host = CreatePopupMenu();
        HRESULT added = menu->QueryContextMenu(host, 0, FirstId, LastId, CMF_NORMAL);
        MENUITEMINFOA entry = {};
        entry.cbSize = sizeof entry;
        entry.fMask = MIIM_ID | MIIM_SUBMENU;
        bool found = GetMenuItemInfoA(host, EntryPosition, TRUE, &entry) && entry.wID == FirstId;
        // the owner's menu loop ends before anything was highlighted: that takes the hooks away
        SendMessageA(owner, WM_EXITMENULOOP, FALSE, 0);
        DestroyMenu(host);
        // One added entry means one command id used, which QueryContextMenu reports as a success
        // code of 1. The popup's handle is compared with null and not used, since the popup is
        // destroyed along with the host menu. The result is 1 with a popup, 0 without one and -1
        // when the entry is missing.
        return added == MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1) && found ? entry.hSubMenu != nullptr : -1;
    }

    // The entry's popup decision for the item at `path`.
    int PopupFor(const std::string& path)
    {
        // The result -2 marks an item that could not be resolved or was refused, which keeps it
        // apart from the -1 for a missing entry. The item stays alive until the popup question is
        // answered.
        ShellItem item;
        HostTarget target;
        target.path = path;
        if (FAILED(item.Resolve(target, nullptr)) || FAILED(Initialize(item.DataObject())))
            return -2;
        return EntryHasPopup();
    }

private:
    HMODULE library = nullptr;
    IShellExtInit* init = nullptr;
    IContextMenu* menu = nullptr;
    HWND owner = nullptr;
};

class RealLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        AttachLibraryCode();
        root = FreshFixtureFolder("robustness-inputs");
        BuildTree(root, { "note.txt", "withsub\\", "withsub\\sub\\", "txtonly\\", "txtonly\\a.txt", "hiddenonly\\",
                          "hiddenonly\\secret\\", "linkonly\\", "linktarget\\" });
        // With its one subfolder hidden, this folder gets a popup just when hidden folders are
        // listed.
        SetFileAttributesA((root + "\\hiddenonly\\secret").c_str(), FILE_ATTRIBUTE_HIDDEN);
        // The fixture's own ComScope is a member and does not exist yet while the suite is set up,
        // so saving the shortcut needs this one.
        ComScope com;
        shell_test::SaveShortcut(root + "\\linkonly\\target.lnk", root + "\\linktarget");
    }
    static void TearDownTestSuite() { RemoveTree(root); }

    // Defaults everywhere, except that the parent entry is off (so that the
    // entry's popup shows what the item holds) and .txt files are listed
    // once UseExtensions is on.
    void SetUp() override
    {
        // Removal comes before the two writes below, or it would take them away again. The
        // settings test also calls SetUp itself between its cases.
        for (auto& value : values)
            value->Remove();
        Find(IncludeParentValue).Write(REG_BINARY, NumberBytes(0));
        Find(ExtensionListValue).Write(REG_SZ, TextBytes("txt"));
    }

    // An unknown name yields the first entry, IncludeShortcutsValue. A setting must therefore be
    // in the list of values before a test writes it through here.
    const SavedValue& Find(const char* name) const
    {
        for (auto& value : values)
            if (std::strcmp(value->Name(), name) == 0)
                return *value;
        return *values[0];
    }

    static std::string root;
    // Declared before the values, so COM stays available until they are destroyed.
    ComScope com;
    std::vector<std::unique_ptr<SavedValue>> values = [] {
        std::vector<std::unique_ptr<SavedValue>> saved;
        for (const char* name : { IncludeShortcutsValue, HiddenFoldersValue, IncludeParentValue,
                                  AssociateWithFilesValue, UseExtensionsValue, ExtensionListValue })
            saved.push_back(std::make_unique<SavedValue>(HKEY_CURRENT_USER, SettingsKey, name));
        saved.push_back(std::make_unique<SavedValue>(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue));
        saved.push_back(std::make_unique<SavedValue>(HKEY_CURRENT_USER, RunKey, SnugbarValue));
        return saved;
    }();
};

std::string RealLibrary::root;

TEST_F(RealLibrary, MalformedIdListArraysAreRefusedAndChangeNothing)
{
    RealHandler handler;
    ASSERT_TRUE(handler.Ready()) << "no handler from " << BuildPath("TREELACE_DLL");

    const Bytes good = OneItemBlock(root + "\\note.txt");
    ASSERT_GT(good.size(), ItemListAt + 2) << "no list for the fixture file";
    // Offsets past the end are counted from the size of the allocated block, which can be larger
    // than the bytes asked for; good.size() could still lie inside it.
    const uint32_t blockEnd = uint32_t(OwnBlockDataObject(good).Size());
    // Each variant is a copy of the good block with one 32-bit word replaced, so a refusal can be
    // traced to that word.
    auto with = [&](size_t at, uint32_t value) {
        Bytes bytes = good;
        PutWord(bytes, at, value);
        return bytes;
    };
    // Does the same for the 16-bit size that starts an identifier.
    auto identifierSize = [&](size_t at, uint16_t cb) {
        Bytes bytes = good;
        std::memcpy(&bytes[at], &cb, sizeof cb);
        return bytes;
    };
    // the item's list without its terminator: the block ends inside it
    Bytes unterminated(good.begin(), good.end() - 2);
    // a list of well-formed identifiers whose total passes 65,535 bytes
    Bytes oversized(ItemListAt + 2 * 0x8000 + 2, 0);
    // The folder list stays all zero, which is an empty list, so the item list alone is at odds.
    PutWord(oversized, CountAt, 1);
    PutWord(oversized, FolderOffsetAt, FolderListAt);
    PutWord(oversized, ItemOffsetAt, ItemListAt);
    // Setting the high byte to 0x80 makes a size of 0x8000. The loop does this twice; at
    // ItemListAt + 0x10000 the condition fails and the last two zero bytes remain as the
    // terminator. The two identifiers make 65,536 bytes, one more than 16 bits can count.
    for (size_t at = ItemListAt; at + 2 < oversized.size(); at += 0x8000)
        oversized[at + 1] = 0x80;

    struct Case {
        const char* what;
        Bytes bytes;
        DWORD tymed;
    } cases[] = {
        { "count 0", with(CountAt, 0), TYMED_HGLOBAL },
        { "count whose offset table passes the block", with(CountAt, 0xFFFFFFFF), TYMED_HGLOBAL },
        { "folder offset past GlobalSize", with(FolderOffsetAt, blockEnd + 40), TYMED_HGLOBAL },
        { "item offset past GlobalSize", with(ItemOffsetAt, blockEnd + 40), TYMED_HGLOBAL },
        { "item offset at the block's end", with(ItemOffsetAt, blockEnd), TYMED_HGLOBAL },
        { "item offset on the block's last byte", with(ItemOffsetAt, blockEnd - 1), TYMED_HGLOBAL },
        { "item offset 0xFFFFFFFF", with(ItemOffsetAt, 0xFFFFFFFF), TYMED_HGLOBAL },
        { "identifier size past the block", identifierSize(ItemListAt, 0x7000), TYMED_HGLOBAL },
        { "identifier size 1", identifierSize(ItemListAt, 1), TYMED_HGLOBAL },
        { "folder identifier size past the block", identifierSize(FolderListAt, 0x7000), TYMED_HGLOBAL },
        { "item list without its terminator", unterminated, TYMED_HGLOBAL },
        { "item list longer than 65,535 bytes", oversized, TYMED_HGLOBAL },
        { "block shorter than its count", Bytes(good.begin(), good.begin() + 3), TYMED_HGLOBAL },
        { "block that ends after the folder offset", Bytes(good.begin(), good.begin() + 8), TYMED_HGLOBAL },
        { "empty block", Bytes(), TYMED_HGLOBAL },
        { "medium of another kind", good, TYMED_ISTREAM },
    };
    // once after a folder that gets a popup, once after a file that gets none
    struct Before { std::string path; int popup; } befores[] = {
        { root + "\\withsub", 1 },
        { root + "\\note.txt", 0 },
    };
    // Two starting points are needed: a refused block that cleared the item would show after the
    // folder, and one that put a folder in its place would show after the file.
    for (const Before& before : befores) {
        ASSERT_EQ(handler.PopupFor(before.path), before.popup) << before.path;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " after " + before.path);
            OwnBlockDataObject data(c.bytes, c.tymed);
            EXPECT_EQ(handler.Initialize(&data), E_INVALIDARG);
            // Checked for refused blocks too, since each early way out of Initialize has to return
            // the medium.
            EXPECT_TRUE(data.AllGivenBack(c.bytes));
            EXPECT_EQ(handler.EntryHasPopup(), before.popup) << "the clicked item changed";
        }
    }
    OwnBlockDataObject data(good);
    // Accepting the undamaged block from the same kind of data object shows that the refusals
    // above came from the damage.
    EXPECT_EQ(handler.Initialize(&data), S_OK) << "the well-formed block";
    EXPECT_TRUE(data.AllGivenBack(good));
}

// What a flag's value reads as: the field's default, 0, or non-zero.
enum class Reads { Default, Zero, NonZero };

// Type and data are written as they stand, so the two may contradict each other.
struct HostileValue {
    const char* what;
    DWORD type;
    Bytes data;
};

struct HostileFlag {
    HostileValue value;
    Reads reads;
};

// Values the library never writes; the flags are read as 4 bytes of any type.
std::vector<HostileFlag> HostileFlagValues()
{
    // Up to four bytes are taken, whatever the type: three zero bytes read as 0, while five do not
    // fit and leave the default. The text "0" counts as on, because its first byte is 0x30.
    return {
        { { "REG_DWORD 0", REG_DWORD, NumberBytes(0) }, Reads::Zero },
        { { "no data", REG_BINARY, Bytes() }, Reads::Default },
        { { "1 byte", REG_BINARY, Bytes(1, 0) }, Reads::Zero },
        { { "3 bytes", REG_BINARY, Bytes(3, 0) }, Reads::Zero },
        { { "5 bytes", REG_BINARY, Bytes(5, 0) }, Reads::Default },
        { { "text \"0\"", REG_SZ, TextBytes("0") }, Reads::NonZero },
        { { "300-byte multi-string", REG_MULTI_SZ, Bytes(300, 'x') }, Reads::Default },
        { { "64 KB", REG_BINARY, Bytes(0x10000, 0) }, Reads::Default },
    };
}

// The settings that decide the entry's popup for the four probe items.
struct Effective {
    bool includeParent = false;   // SetUp's registry
    bool hiddenFolders = true;
    bool includeShortcuts = true;
    bool txtListed = false;       // UseExtensions on and "txt" in the list

    // The order is that of the probes: the file, then the folders with a text file, a hidden
    // folder and a shortcut. SetUp's registry gives 0, 0, 1, 1; with the parent entry on, all four
    // are 1.
    std::vector<int> Popups() const
    {
        return { includeParent, includeParent || txtListed, includeParent || hiddenFolders,
                 includeParent || includeShortcuts };
    }
};

// For a flag that is on by default, five bytes give true and three zero bytes give false.
bool Applies(Reads reads, bool defaultValue)
{
    return reads == Reads::Default ? defaultValue : reads == Reads::NonZero;
}

TEST_F(RealLibrary, EverySettingWithTheWrongTypeOrSizeIsReadSafely)
{
    struct Case {
        std::string what;
        std::vector<std::pair<const char*, HostileValue>> writes;
        Effective effective;
    };
    std::vector<Case> cases;
    // The member pointer names the expectation that a flag changes. UseExtensions maps to
    // txtListed because SetUp has already put "txt" in the list; AssociateWithFiles has none, as
    // it must not alter any popup.
    struct Flag { const char* name; bool defaultValue; bool Effective::*field; };
    const Flag flags[] = {
        { IncludeParentValue, true, &Effective::includeParent },
        { HiddenFoldersValue, true, &Effective::hiddenFolders },
        { IncludeShortcutsValue, true, &Effective::includeShortcuts },
        { UseExtensionsValue, false, &Effective::txtListed },
        { AssociateWithFilesValue, true, nullptr },
    };
    for (const Flag& flag : flags) {
        for (const HostileFlag& hostile : HostileFlagValues()) {
            Effective effective;
            if (flag.field)
                effective.*flag.field = Applies(hostile.reads, flag.defaultValue);
            cases.push_back({ std::string(flag.name) + ", " + hostile.value.what, { { flag.name, hostile.value } },
                              effective });
        }
    }
    // The list counts only while UseExtensions is on, so each list case writes this value as well.
    const HostileValue extensionsOn = { "on", REG_BINARY, NumberBytes(1) };
    Bytes unterminated = TextBytes("txt", false);
    // The commas fill the field to its 260th byte and leave no room for a zero, so the end of the
    // text has to come from the reader.
    unterminated.resize(260, ',');
    // The type is ignored and the length decides. "txt" with 257 commas is 260 characters, and its
    // terminator makes 261 bytes, one too many. In the multi-string the text ends at the first
    // zero, so just "doc" is seen.
    struct List { HostileValue value; bool txtListed; } lists[] = {
        { { "REG_DWORD holding \"txt\"", REG_DWORD, TextBytes("txt") }, true },
        { { "no data", REG_BINARY, Bytes() }, false },
        { { "multi-string, txt second", REG_MULTI_SZ, TextBytes(std::string("doc\0txt\0", 8)) }, false },
        { { "260 bytes without terminator", REG_BINARY, unterminated }, true },
        { { "261 bytes, past the field", REG_SZ, TextBytes("txt" + std::string(257, ',')) }, false },
        { { "64 KB", REG_BINARY, Bytes(0x10000, 't') }, false },
        { { "all files", REG_SZ, TextBytes("*") }, true },
    };
    for (const List& list : lists) {
        Effective effective;
        effective.txtListed = list.txtListed;
        cases.push_back({ std::string("ExtensionList, ") + list.value.what,
                          { { UseExtensionsValue, extensionsOn }, { ExtensionListValue, list.value } }, effective });
    }
    // read by the library but with no say in the popups
    const HostileValue unseen[] = {
        { "REG_DWORD 400", REG_DWORD, NumberBytes(400) },
        { "no data", REG_SZ, Bytes() },
        { "the lowest number", REG_SZ, TextBytes("-2147483648") },
        { "260 digits, no terminator", REG_SZ, TextBytes(std::string(260, '9'), false) },
        { "64 KB", REG_BINARY, Bytes(0x10000, '7') },
    };
    // Both values get the same data, and the expected popups are those of SetUp's registry.
    for (const HostileValue& value : unseen) {
        cases.push_back({ std::string("MenuShowDelay, ") + value.what, { { MenuShowDelayValue, value } }, Effective() });
        cases.push_back({ std::string("Snugbar, ") + value.what, { { SnugbarValue, value } }, Effective() });
    }

    // The order must match Effective::Popups(), as the results are compared position by position.
    const std::string probes[] = { root + "\\note.txt", root + "\\txtonly", root + "\\hiddenonly",
                                   root + "\\linkonly" };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this reset the value written by the case before would still be in effect.
        SetUp();
        for (const auto& write : c.writes)
            Find(write.first).Write(write.second.type, write.second.data);
        // Made after the writes, because the library reads its settings when it starts. Its
        // destructor at the end of each round frees the library, so that the next case can start
        // it afresh.
        RealHandler handler;
        ASSERT_TRUE(handler.Ready()) << "the library did not start";
        std::vector<int> popups;
        for (const std::string& probe : probes)
            popups.push_back(handler.PopupFor(probe));
        EXPECT_EQ(popups, c.effective.Popups()) << "popups for the file, .txt only, hidden only, shortcut only";
    }
}

} // namespace

namespace {

using namespace snugbar_test;

// HeapValidate with a null block checks a whole heap. The reported number of heaps can exceed the
// 64 places of the array, hence the second bound in the loop.
bool HeapsIntact()
{
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    for (DWORD i = 0; i < count && i < 64; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr))
            return false;
    return true;
}

class StatusTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AttachLibraryCode();
        RegisterPlainClass("TreelaceTestFolder");
    }

    // A bar of a folder window that runs the fitting procedure, as every bar
    // of the shell's process does once fitting is installed.
    void SetUp() override
    {
        window = CreateFolderWindow("TreelaceTestFolder", 0, 600, { 50, 100, -1 },
                                    { "12 object(s)", "4.50KB", "My Computer" });
        ASSERT_NE(window.bar, nullptr);
        // The bar's own procedure must be saved before the next line replaces it; read afterwards,
        // it would be the fitting procedure itself.
        StatusBarClassProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window.bar, GWLP_WNDPROC));
        SetWindowLongPtrA(window.bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FittingStatusBarProc));
    }
    void TearDown() override { DestroyWindow(window.frame); }

    FolderWindow window;
};

TEST_F(StatusTexts, PartTextsPastEveryBufferAreMeasuredWithoutOverrun)
{
    // The lengths lie on both sides of 260 and of LongestReadableText. The last one does not fit
    // into 16 bits: the low word of 70000 is 4464, so a length cut to a word looks short and
    // harmless.
    const size_t lengths[] = { 259, 260, 261, 1024, LongestReadableText, LongestReadableText + 1, 70000 };
    for (int part = 0; part < FittedPartCount; ++part) {
        for (size_t length : lengths) {
            SCOPED_TRACE("part " + std::to_string(part) + ", " + std::to_string(length) + " characters");
            std::vector<std::string> texts = { "12 object(s)", "4.50KB", "My Computer" };
            texts[size_t(part)] = std::string(length, 'W');
            // All parts are written again in each round, which also replaces the long text left in
            // another part.
            for (int p = 0; p < FittedPartCount; ++p)
                SetPartText(window, p, texts[size_t(p)]);
            // The edges go back to their starting places, so that the result does not build on the
            // widths fitted in the round before.
            SetParts(window.bar, { 50, 100, -1 });
            Settle();
            // Comes before the comparison and ends the test on failure, since nothing measured on
            // a damaged heap could be relied on.
            ASSERT_TRUE(HeapsIntact()) << "a heap was damaged";
            EXPECT_EQ(PartEdgesOf(window.bar), ExpectedEdges(window.bar, texts))
                << "got " << Describe(PartEdgesOf(window.bar));
        }
    }
}

} // namespace
