// The context menu handler's four operations called as the shell calls them,
// on the library code linked into this program: what Initialize reads and
// decides, what QueryContextMenu adds and installs, and the help texts.
#include "menus/menu_model.h"
#include "menus/menu_session.h"
#include "menus/owner_hooks.h"
#include "server/handler_object.h"
#include "base/module_state.h"
#include "shell/shell_idlist.h"
#include "tests/host/ansi_text.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"
#include "tests/support/cascade_driver.h"
#include "tests/support/idlist_array_objects.h"
#include "tests/support/import_patch.h"
#include "tests/support/model_fixture.h"
#include "tests/support/temporary_drive.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using shell_test::SettingsChange;

constexpr UINT FirstId = 0x4321;
constexpr UINT LastId = 0x7FFF;
// Between "Open" and "Properties". The added group begins with a separator, so the Treelace entry
// itself lands at InsertAt + 1, which is 2.
constexpr UINT InsertAt = 1;
constexpr int EntryBitmapWidth = 13;
constexpr int EntryBitmapHeight = 11;

// The caller owns the list and gives it back with FreeShellBlock.
LPITEMIDLIST ParsePath(const std::string& path)
{
    return shell_test::AbsoluteList(path).release();
}

// The data object the shell hands a handler for items of one folder.
IDataObject* ShellDataObject(const std::vector<std::string>& paths)
{
    // The absolute lists have to live until the data object is made, because the child pointers
    // collected below point into them.
    std::vector<LPITEMIDLIST> absolute;
    for (const std::string& path : paths)
        absolute.push_back(ParsePath(path));
    IShellFolder* parent = nullptr;
    LPCITEMIDLIST child = nullptr;
    IDataObject* data = nullptr;
    // Only the first path is bound to its parent, so the paths must all lie in one folder. If the
    // first path cannot be parsed, the result is null.
    if (absolute[0] && SUCCEEDED(SHBindToParent(absolute[0], IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) {
        std::vector<LPCITEMIDLIST> children;
        for (LPITEMIDLIST list : absolute) {
            LPCITEMIDLIST last = list;
            // Walks the identifiers by their sizes up to the terminator, whose size is 0, and
            // keeps the last one seen. For a file in a folder that is the file's own identifier,
            // the form GetUIObjectOf expects relative to the parent.
            for (LPCITEMIDLIST next = list; next->mkid.cb; next = reinterpret_cast<LPCITEMIDLIST>(
                                                             reinterpret_cast<const BYTE*>(next) + next->mkid.cb))
                last = next;
            children.push_back(last);
        }
        parent->GetUIObjectOf(nullptr, UINT(children.size()), children.data(), IID_IDataObject, nullptr,
                              reinterpret_cast<void**>(&data));
        parent->Release();
    }
    for (LPITEMIDLIST list : absolute)
        FreeShellBlock(list);
    return data;
}

// Does the same as ShellDataObject for one of the system's special folders. The child points into
// the absolute list, which is therefore freed after the data object is made. The caller owns the
// returned reference, and null means that the folder could not be bound.
IDataObject* SpecialDataObject(int csidl)
{
    LPITEMIDLIST absolute = nullptr;
    SHGetSpecialFolderLocation(nullptr, csidl, &absolute);
    IShellFolder* parent = nullptr;
    LPCITEMIDLIST child = nullptr;
    IDataObject* data = nullptr;
    if (absolute && SUCCEEDED(SHBindToParent(absolute, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) {
        parent->GetUIObjectOf(nullptr, 1, &child, IID_IDataObject, nullptr, reinterpret_cast<void**>(&data));
        parent->Release();
    }
    FreeShellBlock(absolute);
    return data;
}

// Calls the handler directly, without a host program. Each test gets a new handler and a menu of
// two entries, while the outcome is largely read from module state such as RootItem, TreelacePopup
// and the hook handles. That state outlives a test, which is why tests put back the flags they
// change.
class CascadeHandler : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        AttachLibraryCode();
        root = FreshFixtureFolder("cascade-handler");
        // The tree has one case for each submenu rule: a folder with a subfolder, a folder with
        // nothing but files, an empty folder, and plain files. The three files at the top also
        // serve the test with several selected items.
        BuildTree(root, { "folder\\", "folder\\sub\\", "filesonly\\", "filesonly\\a.txt", "filesonly\\b.doc",
                          "empty\\", "note.txt", "second.txt", "third.txt" });
    }

    void SetUp() override
    {
        handler = new ContextMenuHandler;
        // This reference is the one that TearDown releases.
        handler->AddRef();
        // Two entries to begin with: a count of 2 later means that nothing was added, a count of 5
        // that the entry and its two separators were.
        menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, 1, "Open");
        AppendMenuA(menu, MF_STRING, 2, "Properties");
    }
    void TearDown() override
    {
        // A menu that was never shown leaves its hooks on the thread. They are taken off before
        // the menu they belong to is destroyed, and so do not reach into the next test.
        RemoveMenuHooks();
        DestroyMenu(menu);
        handler->Release();
    }

    // Takes over the caller's reference to the data object and releases it whatever Initialize
    // returns, so a freshly made object can be passed in directly. A null object is handed on to
    // the handler as it is.
    HRESULT InitializeFor(IDataObject* data)
    {
        HRESULT result = handler->Initialize(nullptr, data, nullptr);
        if (data)
            data->Release();
        return result;
    }
    HRESULT Query(UINT flags) { return handler->QueryContextMenu(menu, InsertAt, FirstId, LastId, flags); }

    // An owner whose menu has highlighted the Treelace entry: the hook has
    // found and subclassed it.
    HWND HighlightedOwner()
    {
        // With MF_POPUP the low word of WM_MENUSELECT is the entry's position and not an
        // identifier, hence InsertAt + 1. The message is sent and not posted, so the hook has done
        // its work when this returns. The caller destroys the window.
        HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        if (owner)
            SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(InsertAt + 1, MF_POPUP | MF_HILITE),
                         reinterpret_cast<LPARAM>(menu));
        return owner;
    }

    // The buffer is filled with 'x' and ends in a zero. If the handler writes nothing, the result
    // starts with 'x', which tells an untouched buffer from an empty text. The return value is
    // checked here, against the expected one.
    std::string HelpTextA(UINT type, UINT cchMax = MAX_PATH, HRESULT expected = S_OK)
    {
        char text[MAX_PATH];
        std::memset(text, 'x', sizeof text);
        text[MAX_PATH - 1] = 0;
        EXPECT_EQ(handler->GetCommandString(0, type, nullptr, text, cchMax), expected) << "uType " << type;
        return text;
    }
    // The wide counterpart of HelpTextA. The interface declares the buffer as narrow whatever is
    // asked for, hence the cast, and cchMax counts characters.
    std::wstring HelpTextW(UINT cchMax = MAX_PATH, HRESULT expected = S_OK)
    {
        WCHAR text[MAX_PATH];
        for (WCHAR& c : text)
            c = L'x';
        text[MAX_PATH - 1] = 0;
        EXPECT_EQ(handler->GetCommandString(0, GCS_HELPTEXTW, nullptr, reinterpret_cast<LPSTR>(text), cchMax),
                  expected);
        return text;
    }

    static std::string root;
    ComScope com;
    ContextMenuHandler* handler = nullptr;
    HMENU menu = nullptr;
};

std::string CascadeHandler::root;

TEST_F(CascadeHandler, EntryBetweenSeparatorsWithItsBitmap)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    // The code part of the result tells the host how many identifiers were used. The separators
    // need none, so it is 1.
    EXPECT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    ASSERT_EQ(GetMenuItemCount(menu), 5) << "Open, separator, Treelace, separator, Properties";

    for (int position : { 1, 3 }) {
        MENUITEMINFOA separator = {};
        separator.cbSize = sizeof separator;
        separator.fMask = MIIM_TYPE;
        ASSERT_TRUE(GetMenuItemInfoA(menu, position, TRUE, &separator));
        EXPECT_TRUE(separator.fType & MFT_SEPARATOR) << "position " << position << " type " << separator.fType;
    }
    char text[32] = {};
    MENUITEMINFOA entry = {};
    entry.cbSize = sizeof entry;
    entry.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_CHECKMARKS | MIIM_TYPE | MIIM_DATA | MIIM_STATE;
    entry.dwTypeData = text;
    entry.cch = sizeof text;
    ASSERT_TRUE(GetMenuItemInfoA(menu, 2, TRUE, &entry));
    EXPECT_STREQ(text, "Treelace");
    EXPECT_EQ(entry.wID, FirstId);
    EXPECT_EQ(entry.dwItemData, ULONG_PTR(FirstId & 0xFFFF));
    EXPECT_EQ(entry.fState & (MFS_CHECKED | MFS_GRAYED), 0u);
    EXPECT_EQ(entry.hbmpChecked, nullptr);
    // The entry is not checked, so the menu draws the bitmap for the unchecked state beside it,
    // and that is where the picture goes.
    ASSERT_EQ(entry.hbmpUnchecked, EntryBitmap);
    BITMAP bitmap = {};
    ASSERT_TRUE(GetObjectA(entry.hbmpUnchecked, sizeof bitmap, &bitmap));
    EXPECT_EQ(bitmap.bmWidth, EntryBitmapWidth);
    EXPECT_EQ(bitmap.bmHeight, EntryBitmapHeight);
    EXPECT_NE(entry.hSubMenu, nullptr) << "a folder with a subfolder gets a popup";
    // The popup is created and attached already while the host builds its menu, and the module
    // keeps its handle, but it stays empty until it opens.
    EXPECT_EQ(entry.hSubMenu, TreelacePopup);
    EXPECT_EQ(GetMenuItemCount(entry.hSubMenu), 0) << "the popup is filled only when it opens";
    EXPECT_EQ(FirstCommandId, FirstId);
    EXPECT_NE(WndProcHook, nullptr);
    EXPECT_NE(MouseHook, nullptr);
    EXPECT_NE(KeyboardHook, nullptr);
}

// With the parent entry on, the submenu always has something to hold, so even a file or an empty
// folder gets one. With it off, the submenu depends on whether the folder has anything to show
// after filtering.
TEST_F(CascadeHandler, SubmenuByTheRules)
{
    struct Case {
        const char* what;
        std::string path;
        bool includeParent;
        bool submenu;
        UINT32 flags;   // own bits expected in RootItem.flags
    };
    const Case cases[] = {
        { "file, parent entry on", root + "\\note.txt", true, true, HasSubmenu | ShowParentEntry },
        { "file, parent entry off", root + "\\note.txt", false, false, 0 },
        { "folder with a subfolder, parent entry off", root + "\\folder", false, true, HasSubmenu },
        { "folder whose files are all filtered out, parent entry off", root + "\\filesonly", false, false, 0 },
        { "empty folder, parent entry off", root + "\\empty", false, false, 0 },
        { "empty folder, parent entry on", root + "\\empty", true, true, HasSubmenu | ShowParentEntry },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Initialize decides on the submenu, so the setting has to be changed before it is called.
        SettingsChange change([&](SettingsRecord& s) { s.IncludeParent = c.includeParent; });
        ASSERT_EQ(InitializeFor(ShellDataObject({ c.path })), S_OK);
        EXPECT_EQ(RootItem.flags & (HasSubmenu | ShowParentEntry), c.flags) << "flags " << std::hex << RootItem.flags;
        // The menu is reused from case to case. Deleting at InsertAt takes the three added entries
        // one after another, 5 down to 2, and DeleteMenu destroys the popup attached to the entry
        // as well.
        while (GetMenuItemCount(menu) > 2)
            DeleteMenu(menu, InsertAt, MF_BYPOSITION);
        ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
        EXPECT_EQ(GetSubMenu(menu, InsertAt + 1) != nullptr, c.submenu);
    }
}

// The clicked item is decided on the shell's thread while it builds the menu:
// an empty removable or network drive is not read there (a medium to spin
// up, a server that may not answer), so its entry gets the submenu that the
// level's worker then reads.
TEST_F(CascadeHandler, RemovableAndNetworkDrivesClickedAreNotRead)
{
    // With the parent entry off, the submenu can come from nothing but the rule for these drives.
    SettingsChange change([](SettingsRecord& s) { s.IncludeParent = false; });
    struct Case { char letter; UINT type; } cases[] = { { 'r', DRIVE_REMOVABLE }, { 'n', DRIVE_REMOTE } };
    for (const Case& c : cases) {
        std::string folder = FreshFixtureFolder(std::string("clicked-drive-") + c.letter);
        TemporaryDrive drive;
        ASSERT_TRUE(drive.Define(c.letter, c.type, folder)) << "no drive of type " << c.type;
        SCOPED_TRACE(drive.Root());
        ASSERT_EQ(InitializeFor(ShellDataObject({ drive.Root() })), S_OK);
        EXPECT_EQ(RootItem.flags & (HasSubmenu | ShowParentEntry), HasSubmenu) << "flags " << std::hex << RootItem.flags;
        // The letter is removed before the folder it stands for.
        drive.Remove();
        RemoveTree(folder);
    }
    // the same empty folder as a folder of a fixed drive is read, and has nothing to show
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\empty" })), S_OK);
    EXPECT_EQ(RootItem.flags & HasSubmenu, 0u);
}

TEST_F(CascadeHandler, RequestKindsThatGetTheEntry)
{
    // The cases agree with one rule for the low bits: the entry is added if none of them is set,
    // or if CMF_EXPLORE or CMF_VERBSONLY is among them. CMF_DEFAULTONLY and CMF_NOVERBS, alone or
    // together, keep it out, but lose to either of those two.
    struct Case { UINT flags; bool added; } cases[] = {
        { CMF_NORMAL, true },
        { CMF_DEFAULTONLY, false },
        { CMF_NOVERBS, false },
        { CMF_DEFAULTONLY | CMF_NOVERBS, false },
        { CMF_VERBSONLY, true },
        { CMF_EXPLORE, true },
        { CMF_EXPLORE | CMF_NOVERBS, true },
        { CMF_DEFAULTONLY | CMF_VERBSONLY, true },
        { CMF_EXTENDEDVERBS, true },                   // higher bits are not looked at
        { CMF_EXTENDEDVERBS | CMF_DEFAULTONLY, false },
    };
    for (auto& c : cases) {
        SCOPED_TRACE("uFlags 0x" + std::to_string(c.flags));
        ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
        // The case before may have left its hooks on the thread. Without this, a refused request
        // would find their handles still set and fail the checks below.
        RemoveMenuHooks();
        while (GetMenuItemCount(menu) > 2)
            DeleteMenu(menu, InsertAt, MF_BYPOSITION);
        HRESULT result = Query(c.flags);
        EXPECT_EQ(result, MAKE_HRESULT(SEVERITY_SUCCESS, 0, c.added ? 1 : 0));
        EXPECT_EQ(GetMenuItemCount(menu), c.added ? 5 : 2);
        EXPECT_EQ(WndProcHook != nullptr, c.added) << "a hook is installed exactly when the entry is added";
        EXPECT_EQ(MouseHook != nullptr, c.added);
        EXPECT_EQ(KeyboardHook != nullptr, c.added);
    }
}

// A host that has given its identifiers to the handlers before this one
// passes a first identifier beyond its last: there is no room for the entry.
TEST_F(CascadeHandler, NoRoomForAnIdentifierAddsNothing)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    // The last identifier is one below the first, so the range is empty. The handler answers with
    // success and a count of 0, which tells the host that no identifier was taken.
    EXPECT_EQ(handler->QueryContextMenu(menu, InsertAt, FirstId, FirstId - 1, CMF_NORMAL),
              MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0));
    EXPECT_EQ(GetMenuItemCount(menu), 2) << "an entry was added with an identifier outside the host's range";
    EXPECT_EQ(WndProcHook, nullptr) << "a menu session began without an entry";
    // one identifier is room enough
    EXPECT_EQ(handler->QueryContextMenu(menu, InsertAt, FirstId, FirstId, CMF_NORMAL),
              MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    EXPECT_EQ(GetMenuItemCount(menu), 5);
}

TEST_F(CascadeHandler, StartMenuGivesTheDesktop)
{
    IDataObject* data = SpecialDataObject(CSIDL_STARTMENU);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(InitializeFor(data), S_OK);
    // The desktop is the root of the shell's namespace, so its absolute list is an empty one. Item
    // and folder are both the desktop here, as there is nothing above it.
    EXPECT_TRUE(RootLevel.folder && IdListIsEmpty(RootLevel.folder)) << "the folder is the desktop";
    EXPECT_TRUE(RootItem.target && IdListIsEmpty(RootItem.target)) << "the item is the desktop";
    char desktopName[MAX_PATH];
    LPITEMIDLIST desktop = nullptr;
    SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop);
    SHFILEINFOA info = {};
    // With SHGFI_PIDL the first argument is an identifier list passed in place of a path. The
    // expected name is taken from the shell, so the test does not depend on the system's language.
    SHGetFileInfoA(reinterpret_cast<LPCSTR>(desktop), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
    lstrcpynA(desktopName, info.szDisplayName, MAX_PATH);
    FreeShellBlock(desktop);
    EXPECT_STREQ(RootItem.name, desktopName);
    EXPECT_EQ(RootItem.flags & ShowParentEntry, 0u) << "the desktop has no parent to offer";
    // The clicked item forms level 0 of the table, and the cascade's own levels begin at 1.
    EXPECT_EQ(RootLevel.items, &RootItem);
    EXPECT_EQ(LevelTable[0], &RootLevel);

    // any other folder is itself
    ASSERT_EQ(InitializeFor(SpecialDataObject(CSIDL_PERSONAL)), S_OK);
    EXPECT_FALSE(IdListIsEmpty(RootItem.target));
}

TEST_F(CascadeHandler, OfSeveralItemsTheFirstIsDescribed)
{
    // The first path handed over is not the first by name, which would be note.txt, so a handler
    // that sorted the items or took another one would be found out.
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\second.txt", root + "\\note.txt", root + "\\third.txt" })), S_OK);
    EXPECT_STREQ(RootItem.name, "second.txt");
    char folder[MAX_PATH];
    SHGetPathFromIDListA(RootLevel.folder, folder);
    EXPECT_STREQ(folder, root.c_str());
}

TEST_F(CascadeHandler, MalformedBlocksAndRefusedDataChangeNothing)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    std::string nameBefore = RootItem.name;
    LPITEMIDLIST targetBefore = RootItem.target;
    MenuLevel sentinel = {};
    // A successful Initialize clears the level table, as the end of this test shows. As long as
    // the pointer is still in its slot, a refused call has stopped before that step.
    LevelTable[5] = &sentinel;

    IdListBlock good = OneItemBlock(root + "\\note.txt");
    IdListBlock countZero = good;
    PutWord(countZero, CountAt, 0);
    // the last identifier claims to reach 0x7000 bytes past its start
    IdListBlock sizePast = good;
    // The size of an identifier is a 16-bit value with its low byte first, so the bytes 00 and 70
    // make 0x7000.
    sizePast[ItemListAt] = 0x00;
    sizePast[ItemListAt + 1] = 0x70;
    // The block opens with a count and two offsets of 4 bytes each, one for the folder and one for
    // the item, 12 bytes in all. Ten bytes end inside the last offset.
    IdListBlock truncated(good.begin(), good.begin() + 10);
    // refuse is what GetData answers, and S_OK lets it hand out the bytes. offsetPastEnd is 0 in
    // the cases that do not concern the item offset.
    struct Case { const char* what; std::vector<BYTE> bytes; HRESULT refuse; UINT offsetPastEnd; HRESULT expected; };
    const Case cases[] = {
        { "count 0", countZero, S_OK, 0, E_INVALIDARG },
        { "item offset past the block", good, S_OK, 40, E_INVALIDARG },
        { "item offset at the block's end", good, S_OK, 0x7FFFFFF, E_INVALIDARG },
        { "identifier size past the block", sizePast, S_OK, 0, E_INVALIDARG },
        { "block shorter than its offset table", truncated, S_OK, 0, E_INVALIDARG },
        { "GetData refused", good, DV_E_FORMATETC, 0, DV_E_FORMATETC },
    };
    for (const Case& c : cases) {
        BlockDataObject data(c.bytes, c.refuse, c.offsetPastEnd);
        // A block that cannot be read gives E_INVALIDARG, whereas a refusal by GetData is passed
        // on with its own code.
        EXPECT_EQ(handler->Initialize(nullptr, &data, nullptr), c.expected) << c.what;
        EXPECT_EQ(data.getDataCalls, 1) << c.what;
        EXPECT_EQ(data.references, 1) << c.what << ": the data object's reference was not given back";
        EXPECT_EQ(RootItem.name, nameBefore) << c.what;
        // The pointer itself is compared, so replacing the list with an equal copy would count as
        // a change too.
        EXPECT_EQ(RootItem.target, targetBefore) << c.what;
        EXPECT_EQ(LevelTable[5], &sentinel) << c.what << ": the level table was cleared";
    }
    // The unaltered block is accepted, which shows that the refusals above came from the
    // alterations. The call also clears the slot that points to the local sentinel, before the
    // sentinel goes out of scope.
    BlockDataObject data(good);
    EXPECT_EQ(handler->Initialize(nullptr, &data, nullptr), S_OK) << "the well-formed block";
    EXPECT_STREQ(RootItem.name, "note.txt");
    EXPECT_EQ(LevelTable[5], nullptr);
}

TEST_F(CascadeHandler, WhileAnItemsOwnMenuIsPendingNothingHappens)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    // While the flag is set, Initialize reports success without asking for the data,
    // QueryContextMenu adds nothing, and a help text request fails. The item from the earlier
    // Initialize therefore stays as it was. The flag is module state and is cleared again for the
    // tests that follow.
    ItemMenuPending = true;
    BlockDataObject data(OneItemBlock(root + "\\note.txt"));
    EXPECT_EQ(handler->Initialize(nullptr, &data, nullptr), S_OK);
    EXPECT_EQ(data.getDataCalls, 0);
    EXPECT_STREQ(RootItem.name, "folder");
    EXPECT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 0));
    EXPECT_EQ(GetMenuItemCount(menu), 2);
    EXPECT_EQ(WndProcHook, nullptr);
    EXPECT_EQ(HelpTextA(GCS_HELPTEXTA, MAX_PATH, E_FAIL)[0], 'x') << "the output was written";
    ItemMenuPending = false;
}

TEST_F(CascadeHandler, HelpTextsOnly)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    // With no entry of the cascade current, the help text is the one for the Treelace entry
    // itself.
    CurrentItemId = 0;
    ASSERT_TRUE(IsNT) << "Wine reports Windows NT";
    // the entry has no verb: a request for one fails, so the caller does not
    // take its own buffer for the answer; validation knows the one command
    for (UINT type : { UINT(GCS_VERBA), UINT(GCS_VERBW) })
        EXPECT_EQ(HelpTextA(type, MAX_PATH, E_NOTIMPL)[0], 'x') << "uType " << type << " wrote its output";
    // Validation compares the command's offset from the first identifier: 0 is the one command
    // there is, and 1 is already past it. The answer lies in the return value, so the buffer stays
    // as it was.
    for (UINT type : { UINT(GCS_VALIDATEA), UINT(GCS_VALIDATEW) }) {
        char text[] = "x";
        EXPECT_EQ(handler->GetCommandString(0, type, nullptr, text, sizeof text), S_OK) << "uType " << type;
        EXPECT_EQ(handler->GetCommandString(1, type, nullptr, text, sizeof text), S_FALSE) << "uType " << type;
        EXPECT_STREQ(text, "x") << "uType " << type << " wrote its output";
    }
    EXPECT_EQ(HelpTextW(), L"Treelace options...");
    // the ANSI request gets wide characters on NT all the same
    std::string ansi = HelpTextA(GCS_HELPTEXTA);
    EXPECT_EQ(ansi, "T") << "the wide text read as ANSI stops after its first character";
    // Nine characters hold the eight of "Treelace" and the terminator, and a size of 1 has room
    // for the terminator alone.
    EXPECT_EQ(HelpTextW(9), L"Treelace") << "cut to cchMax characters with the terminator";
    EXPECT_EQ(HelpTextW(1), L"");
    EXPECT_EQ(HelpTextW(0)[0], L'x') << "nothing written for cchMax 0";

    // IsNT picks the branch of the handler, so both kinds of system can be tried in one run. It is
    // set back at the end, since later tests read it.
    IsNT = false;
    EXPECT_EQ(HelpTextA(GCS_HELPTEXTA, 5), "Tree");
    EXPECT_EQ(HelpTextA(GCS_HELPTEXTW), "Treelace options...") << "Windows 95 answers in ANSI whatever is asked";
    IsNT = true;
}

TEST_F(CascadeHandler, HelpTextOfAnEntryIsItsFullParsingName)
{
    ModelFixture model;
    shell_test::List target = shell_test::AbsoluteList(root + "\\folder\\sub");
    ASSERT_TRUE(target);
    // Record 0 has no list, as a separator has none, and record 1 is the subfolder. The requests
    // below go through the valid record, the one without a list, a record number beyond these two,
    // and a level beyond the table. The last three have to fail without writing.
    model.AddLevel(3, std::vector<LPCITEMIDLIST>{ nullptr, target.get() });
    CurrentItemId = MakeItemCommandId(3, 1);
    EXPECT_EQ(HelpTextW(), WideFromAnsi(root + "\\folder\\sub"));
    CurrentItemId = MakeItemCommandId(3, 0);
    EXPECT_EQ(HelpTextW(MAX_PATH, E_FAIL)[0], L'x') << "an entry without a list (the separator) writes nothing";
    CurrentItemId = MakeItemCommandId(3, 7);
    EXPECT_EQ(HelpTextW(MAX_PATH, E_FAIL)[0], L'x') << "a record past the level's count writes nothing";
    CurrentItemId = MakeItemCommandId(200, 1);
    EXPECT_EQ(HelpTextW(MAX_PATH, E_FAIL)[0], L'x') << "a level past the table writes nothing";
}

// What GetCommandString may leave in a caller's buffer of `cchMax` units (bytes
// for an ANSI request, wide characters for a wide one): the text cut to fit,
// terminated, wide on NT whatever was asked; every byte past it untouched.
std::vector<BYTE> ExpectedHelpBytes(const std::string& text, bool nt, UINT type, UINT cchMax, size_t total)
{
    // The whole buffer starts as 'x', the same filling that the test gives the real one, so
    // untouched bytes compare equal.
    std::vector<BYTE> bytes(total, 'x');
    if (!nt) {
        // cchMax must be at least 1, because the unsigned subtraction would wrap at 0.
        size_t length = std::min(text.size(), size_t(cchMax - 1));
        std::memcpy(bytes.data(), text.data(), length);
        bytes[length] = 0;
        return bytes;
    }
    // For an ANSI request cchMax counts bytes, of which a wide character takes two. With cchMax 9
    // there is room for 4 characters, so the text is cut to 3 and the terminator, 8 bytes in all,
    // and the ninth byte stays 'x'.
    size_t room = type == GCS_HELPTEXTW ? cchMax : cchMax / 2;
    // This happens with an ANSI request and cchMax 1: not even a wide terminator fits, and a
    // single zero byte is expected instead.
    if (room == 0) {
        bytes[0] = 0;
        return bytes;
    }
    size_t length = std::min(text.size(), room - 1);
    // The loop runs one step past the text to write the terminator. Widening by a zero high byte
    // is right for ASCII text.
    for (size_t i = 0; i <= length; ++i) {
        bytes[2 * i] = i < length ? BYTE(text[i]) : 0;
        bytes[2 * i + 1] = 0;
    }
    return bytes;
}

TEST_F(CascadeHandler, HelpTextStaysInsideTheCallersBuffer)
{
    ModelFixture model;
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    std::string path = root + "\\folder\\sub";
    ASSERT_NE(model.AddLevel(1, std::vector<std::string>{ path }).items[0].target, nullptr);

    // These bytes follow the part the handler is told about. A write past the end lands in them
    // and shows up as a difference instead of damaging the heap.
    constexpr size_t GuardBytes = 64;
    struct Entry { UINT32 current; std::string text; } entries[] = {
        { 0, "Treelace options..." },
        { MakeItemCommandId(1, 0), path },
    };
    // The sizes include 1, odd ones where an ANSI request for wide text leaves a byte over, and
    // the two around the path's length: path.size() is one short of the terminator, path.size() +
    // 1 fits exactly.
    const UINT sizes[] = { 1, 2, 3, 8, 9, 16, UINT(path.size()), UINT(path.size()) + 1, MAX_PATH };
    bool savedNT = IsNT;
    for (const Entry& entry : entries) {
        CurrentItemId = entry.current;
        for (bool nt : { true, false }) {
            IsNT = nt;
            for (UINT type : { UINT(GCS_HELPTEXTA), UINT(GCS_HELPTEXTW) }) {
                for (UINT cchMax : sizes) {
                    size_t unit = type == GCS_HELPTEXTW ? sizeof(WCHAR) : 1;
                    size_t total = cchMax * unit + GuardBytes;
                    std::vector<BYTE> buffer(total, 'x');
                    LPSTR output = reinterpret_cast<LPSTR>(buffer.data());
                    EXPECT_EQ(handler->GetCommandString(0, type, nullptr, output, cchMax), S_OK);
                    std::vector<BYTE> expected = ExpectedHelpBytes(entry.text, nt, type, cchMax, total);
                    size_t differs = 0;
                    while (differs < total && buffer[differs] == expected[differs])
                        ++differs;
                    // The message reads buffer[differs], which would lie past the end if all bytes
                    // matched. It is evaluated only when the comparison fails, and then differs is
                    // below total.
                    EXPECT_EQ(differs, total) << "\"" << entry.text << "\" " << (nt ? "NT" : "Windows 95") << ", "
                                              << (type == GCS_HELPTEXTW ? "wide" : "ANSI") << " request, cchMax "
                                              << cchMax << ": byte " << differs << " is " << int(buffer[differs])
                                              << ", expected " << int(expected[differs]) << " (buffer ends at byte "
                                              << cchMax * unit << ")";
                }
            }
        }
    }
    IsNT = savedNT;
}

TEST_F(CascadeHandler, HooksOfAMenuThatClosedUnseenGoWithTheNextMenu)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    // The handles are copied because the second round replaces the ones in the module state. No
    // entry of the first menu was highlighted in between, so nothing else has taken its hooks off.
    HHOOK first[] = { WndProcHook, MouseHook, KeyboardHook };
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    // UnhookWindowsHookEx fails for a handle that is no longer installed, which makes it a test of
    // whether the hook is gone.
    for (HHOOK hook : first)
        EXPECT_FALSE(UnhookWindowsHookEx(hook)) << "a hook of the earlier menu was still installed";
    EXPECT_NE(WndProcHook, first[0]);
}

TEST_F(CascadeHandler, HooksOfAMenuNeverShownGoWhenAMenuLoopOfTheThreadEnds)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    ASSERT_NE(GetSubMenu(menu, InsertAt + 1), nullptr);
    // Taken after the entry was added, so the count includes the Treelace popup, and one less is
    // expected at the end.
    int popups = LivePopups;
    HHOOK hooks[] = { WndProcHook, MouseHook, KeyboardHook };

    // another menu of this thread, ended as soon as its loop runs
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    HMENU other = CreatePopupMenu();
    AppendMenuA(other, MF_STRING, 1, "Other");
    // TrackPopupMenu runs its own message loop and would wait for input. The message is posted
    // beforehand, so the loop finds it and ends at once.
    PostMessageA(owner, WM_CANCELMODE, 0, 0);
    TrackPopupMenu(other, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
    DestroyMenu(other);
    DestroyWindow(owner);

    EXPECT_EQ(WndProcHook, nullptr);
    EXPECT_EQ(MouseHook, nullptr);
    EXPECT_EQ(KeyboardHook, nullptr);
    for (HHOOK hook : hooks)
        EXPECT_FALSE(UnhookWindowsHookEx(hook)) << "a hook stayed on the thread";
    EXPECT_EQ(GetSubMenu(menu, InsertAt + 1), nullptr) << "the Treelace popup stayed in the unshown menu";
    EXPECT_EQ(LivePopups.load(), popups - 1) << "the Treelace popup was not destroyed";
}

// The handles given to CallNextHookEx, in the order of the calls. The replacement function is a
// plain callback without a context argument, so the list lives at namespace scope.
std::vector<HHOOK> PassedOn;

// Stands in for CallNextHookEx: it notes the handle and returns 0 without calling any further
// hook.
LRESULT WINAPI RecordingCallNextHookEx(HHOOK hook, int, WPARAM, LPARAM)
{
    PassedOn.push_back(hook);
    return 0;
}

// Windows 95 and 98 find the next hook of a chain from the handle passed on;
// a null one ends the chain there, and the host's own hooks go unheard.
TEST_F(CascadeHandler, HooksPassTheChainOnWithTheirOwnHandles)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    // The handles are copied up front because the module's own copy of the owner hook is null once
    // the first highlight has been seen.
    HHOOK wndProc = WndProcHook, mouse = MouseHook, keyboard = KeyboardHook;
    ASSERT_TRUE(wndProc && mouse && keyboard);
    HWND owner = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    PassedOn.clear();
    {
        // The patch is held for this block alone, so the checks and the DestroyWindow call below
        // are outside it.
        ImportPatch next{ "user32.dll", "CallNextHookEx", reinterpret_cast<void*>(RecordingCallNextHookEx) };
        ASSERT_TRUE(next.Installed());
        SendMessageA(owner, WM_NULL, 0, 0);
        MOUSEHOOKSTRUCT pointer = { { 5, 5 }, owner, HTCLIENT, 0 };
        // The mouse and keyboard procedures are called directly, since no real input is needed to
        // see which handle they pass on.
        MouseHookProc(HC_ACTION, WM_MOUSEMOVE, reinterpret_cast<LPARAM>(&pointer));
        KeyboardHookProc(HC_ACTION, VK_SHIFT, 1);
        // the first highlight: the hook takes itself off before it passes on
        SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(InsertAt + 1, MF_POPUP | MF_HILITE),
                     reinterpret_cast<LPARAM>(menu));
    }
    EXPECT_EQ(WndProcHook, nullptr) << "the owner hook stayed after the first highlight";
    // One handle for each of the four steps, in order. The last is the delicate one: the hook has
    // cleared its handle by then and must still pass on the one it had.
    EXPECT_EQ(PassedOn, (std::vector<HHOOK>{ wndProc, mouse, keyboard, wndProc }));
    DestroyWindow(owner);
}

// A menu window of another thread that has stopped answering, as the menu of
// a program that hung while it was open stays on screen. It notes whether it
// was asked for its menu once it answers again.
class HungMenuWindow {
public:
    // Bounds both waits, so if a test gets stuck on the window the thread begins to answer after
    // this time and the run goes on.
    static constexpr DWORD HungMs = 10000;
    static constexpr int Left = 300, Top = 300, Size = 80;

    // Current is set before the thread starts because the window procedure reaches the object
    // through it. The constructor returns once the window exists or could not be made, so window
    // can be read from then on.
    HungMenuWindow()
    {
        // Both events are manual-reset: once set they stay set, so a release signalled by Answer
        // and again by the destructor does no harm.
        shown = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        Current = this;
        thread = std::thread([this] { Run(); });
        WaitForSingleObject(shown, HungMs);
    }
    ~HungMenuWindow()
    {
        SetEvent(release);
        // The thread destroys its window on the way out and still runs the window procedure while
        // doing so. Hence the join comes before the handles are closed and Current is cleared.
        thread.join();
        CloseHandle(shown);
        CloseHandle(release);
        Current = nullptr;
    }
    void Answer() { SetEvent(release); }

    HWND window = nullptr;
    // Written on the window's thread and read on the test's, hence atomic.
    std::atomic<bool> asked{ false };

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // MN_GETHMENU is the message that asks a menu window for its menu. Sent from another
        // thread, it arrives here once this window's thread processes messages, and its sender
        // waits that long.
        if (message == MN_GETHMENU)
            Current->asked = true;
        return CallWindowProcA(Current->previous, window, message, wParam, lParam);
    }
    void Run()
    {
        // #32768 is the system's window class for menus. The window is topmost and visible, so
        // that WindowFromPoint finds it at its place.
        window = CreateWindowExA(WS_EX_TOPMOST, "#32768", "", WS_POPUP | WS_VISIBLE, Left, Top, Size, Size, nullptr,
                                 nullptr, nullptr, nullptr);
        if (window)
            previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure)));
        SetEvent(shown);
        // The thread processes no messages during this wait, which is what makes the window look
        // hung.
        WaitForSingleObject(release, HungMs);
        MSG message;
        // PeekMessage also delivers messages sent by other threads, so a request that was kept
        // waiting reaches the procedure now. The window is destroyed here afterwards, since only
        // the thread that made it can do that.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        if (window)
            DestroyWindow(window);
    }

    static HungMenuWindow* Current;
    std::thread thread;
    HANDLE shown = nullptr;
    HANDLE release = nullptr;
    WNDPROC previous = nullptr;
};

HungMenuWindow* HungMenuWindow::Current = nullptr;

TEST_F(CascadeHandler, AClickOnAnotherThreadsMenuWindowAsksItNothing)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    HWND owner = HighlightedOwner();
    ASSERT_NE(owner, nullptr);
    // The menu has to count as open, otherwise the click might be let through merely because there
    // is nothing to handle.
    ASSERT_TRUE(OwnMenuActive);

    HungMenuWindow hung;
    ASSERT_NE(hung.window, nullptr) << "no menu window could be made";
    POINT inside = { HungMenuWindow::Left + HungMenuWindow::Size / 2, HungMenuWindow::Top + HungMenuWindow::Size / 2 };
    // Makes sure that no other window covers the point, since the click is meant for the hung one.
    ASSERT_EQ(WindowFromPoint(inside), hung.window);
    MOUSEHOOKSTRUCT release = { inside, hung.window, HTCLIENT, 0 };
    // held up until the other thread answers, had it been asked
    LRESULT result = MouseHookProc(HC_ACTION, WM_LBUTTONUP, reinterpret_cast<LPARAM>(&release));
    hung.Answer();
    // A result of 0 lets the message go on to the menu loop, and a nonzero one would withhold it.
    EXPECT_EQ(result, 0) << "the release was kept from the menu loop";
    EXPECT_FALSE(hung.asked) << "the host's thread waited on another thread's menu window";
    DestroyWindow(owner);
}

// In Explorer the owner is the folder view, which goes when the folder does,
// while the menu may be open: the menu's end then never reaches it.
TEST_F(CascadeHandler, AnOwnerDestroyedWhileTheMenuIsOpenEndsTheMenu)
{
    ASSERT_EQ(InitializeFor(ShellDataObject({ root + "\\folder" })), S_OK);
    ASSERT_EQ(Query(CMF_NORMAL), MAKE_HRESULT(SEVERITY_SUCCESS, 0, 1));
    HWND owner = HighlightedOwner();
    ASSERT_NE(owner, nullptr);
    // The first highlight has set up the subclassing, the active state and the device context.
    // They are asserted beforehand, so that the checks after the window is gone show a change and
    // not a state that was never reached.
    ASSERT_TRUE(OwnerSubclassed);
    ASSERT_TRUE(OwnMenuActive);
    ASSERT_NE(MenuDC, nullptr);
    // The owner hook is not among these, because it takes itself off at the first highlight.
    HHOOK hooks[] = { MouseHook, KeyboardHook };
    ASSERT_NE(hooks[0], nullptr);
    ASSERT_NE(hooks[1], nullptr);

    // No message about the menu's end is sent here, so the destruction of the subclassed owner is
    // the one sign the library gets, and it has to undo everything on that alone.
    DestroyWindow(owner);
    EXPECT_FALSE(OwnMenuActive) << "the menu still counts as open";
    EXPECT_FALSE(OwnerSubclassed);
    EXPECT_EQ(MenuDC, nullptr) << "the owner's device context was kept past the owner";
    EXPECT_EQ(MouseHook, nullptr);
    EXPECT_EQ(KeyboardHook, nullptr);
    for (HHOOK hook : hooks)
        EXPECT_FALSE(UnhookWindowsHookEx(hook)) << "a hook stayed on the thread, taking its Enter keys";
    EXPECT_EQ(GetSubMenu(menu, InsertAt + 1), nullptr) << "the Treelace popup stayed in the host's menu";
}

} // namespace
