// The context menu host is faithful to Explorer: the real Treelace.dll,
// registered by its own DllRegisterServer, is created from the registry and
// called; the shell's own verbs are in the tracked menu with the flags asked;
// the status bar follows the selection; Esc dismisses; a command chosen with
// the keyboard or the pointer reaches its owner.
#include "base/registry_names.h"
#include "base/class_ids.h"
#include "tests/host/ansi_text.h"
#include "tests/host/context_menu_host.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/wine_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Drives a context menu host with synthetic keys and clicks, and compares what it shows and
// reports with what the registry and the shell promise. The suite registers the library once, and
// each test gets a host started before its body and stopped after it. In most tests Open shows a
// menu and waits until it is idle, the body inspects it, something closes it, and End returns the
// result. ShellOwnMenu builds the reference menu for the shell's part. The tests share the
// registry, the fixture folder, the pointer and the clipboard, so their order and clean-up matter.
constexpr char ExtraHandlerName[] = "TLHostTest";
constexpr char ShellIdListFormat[] = "Shell IDList Array";
constexpr DWORD MenuTimeoutMs = 15000;
constexpr int WatchdogSeconds = 300;
constexpr POINT MenuPoint = { 200, 150 };
// One flat colour gives 1 and an unreadable screenshot gives 0, so both fall below this.
constexpr int MinimumMenuColours = 3;

using RegisterFn = HRESULT(STDAPICALLTYPE*)();

// Gives null when the library does not export the name, so callers test the result before calling
// it. The step through void (*)() keeps compilers from warning about a cast between unrelated
// function types.
RegisterFn RegistrationEntry(HMODULE library, const char* name)
{
    return reinterpret_cast<RegisterFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

struct ShellEntry {
    UINT id;
    std::string text;
};

// Ignores case, because class identifiers and paths may come back from the registry or the shell
// in another case than the one they were written in.
bool SameText(const std::string& a, const std::string& b)
{
    return lstrcmpiA(a.c_str(), b.c_str()) == 0;
}

// The shell's own context menu of a path, built here on the test's thread
// without the host: what the host's menu must contain.
class ShellOwnMenu {
public:
    // Goes from the path to an item identifier list, from there to the parent folder and the
    // child's identifier, and asks the parent for the child's menu. A failure on the way leaves
    // `menu` null, which Built() reports; tests check that before they use the object.
    ShellOwnMenu(const std::string& path, UINT flags)
    {
        IShellFolder* desktop = nullptr;
        LPITEMIDLIST absolute = nullptr;
        std::wstring wide = WideFromAnsi(path);
        if (FAILED(SHGetDesktopFolder(&desktop)))
            return;
        // ParseDisplayName takes a non-const string, hence the address of the first character
        // instead of c_str().
        if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, &wide[0], nullptr, &absolute, nullptr))) {
            IShellFolder* parent = nullptr;
            LPCITEMIDLIST child = nullptr;
            // `child` points into `absolute` and is not a separate allocation, so `absolute` may
            // be freed only after GetUIObjectOf has used it.
            if (SUCCEEDED(SHBindToParent(absolute, IID_IShellFolder, reinterpret_cast<void**>(&parent), &child))) {
                parent->GetUIObjectOf(nullptr, 1, &child, IID_IContextMenu, nullptr, reinterpret_cast<void**>(&menu));
                parent->Release();
            }
            CoTaskMemFree(absolute);
        }
        desktop->Release();
        handle = CreatePopupMenu();
        // The same identifier range as the host's is needed here, since the tests compare
        // identifiers as well as texts.
        if (menu)
            menu->QueryContextMenu(handle, 0, CompositeContextMenu::FirstCommandId,
                                   CompositeContextMenu::LastCommandId, flags);
    }
    ~ShellOwnMenu()
    {
        DestroyMenu(handle);
        if (menu)
            menu->Release();
    }

    // Reads the top level only and leaves out positions without text, the same filter
    // ShellEntriesOf applies to the host's menu; the two lists are comparable only while both
    // filter alike.
    std::vector<ShellEntry> Entries() const
    {
        std::vector<ShellEntry> entries;
        for (int position = 0, count = GetMenuItemCount(handle); position < count; ++position)
            if (!MenuItemText(handle, position).empty())
                entries.push_back({ MenuItemId(handle, position), MenuItemText(handle, position) });
        return entries;
    }
    UINT IdOf(const std::string& text) const { return MenuItemId(handle, FindMenuItem(handle, text)); }
    // Asks for the wide text first and falls back to the ANSI one when that fails or is empty.
    // Both buffers start zeroed, so a call that succeeds without writing gives an empty string.
    // Needs Built() to be true, as `menu` is used unchecked.
    std::string HelpText(UINT id) const
    {
        WCHAR wide[MAX_PATH] = {};
        char ansi[MAX_PATH] = {};
        // GetCommandString counts from the first identifier given to QueryContextMenu:
        // FirstCommandId + 3 becomes offset 3.
        UINT offset = id - CompositeContextMenu::FirstCommandId;
        // The interface declares one char buffer for both encodings, hence the cast; the size is
        // in characters, so MAX_PATH fits either buffer.
        if (SUCCEEDED(menu->GetCommandString(offset, GCS_HELPTEXTW, nullptr, reinterpret_cast<LPSTR>(wide), MAX_PATH)) && wide[0])
            return AnsiFromWide(wide);
        if (FAILED(menu->GetCommandString(offset, GCS_HELPTEXTA, nullptr, ansi, MAX_PATH)))
            return {};
        return ansi;
    }
    bool Built() const { return menu != nullptr; }

private:
    IContextMenu* menu = nullptr;
    HMENU handle = nullptr;
};

// The host's entries that the shell owns (identifiers below the first handler's).
std::vector<ShellEntry> ShellEntriesOf(HMENU menu, const std::vector<HandlerReport>& handlers)
{
    // Starts above the range, so that without handler entries the whole menu counts as the
    // shell's. Handlers that added nothing are passed over: with first identifiers 40 (two
    // entries) and 35 (none), the limit is 40 and entries up to 39 are kept.
    UINT firstHandlerId = CompositeContextMenu::LastCommandId + 1;
    for (const HandlerReport& handler : handlers)
        if (handler.idCount)
            firstHandlerId = std::min(firstHandlerId, handler.firstId);
    std::vector<ShellEntry> entries;
    for (int position = 0, count = GetMenuItemCount(menu); position < count; ++position) {
        UINT id = MenuItemId(menu, position);
        std::string text = MenuItemText(menu, position);
        if (!text.empty() && id < firstHandlerId)
            entries.push_back({ id, text });
    }
    return entries;
}

// Puts texts, identifiers and order into one string, so that a single comparison checks them
// together and a failure prints both menus. Entries Open with 1 and Cut with 2 give "Open=1 Cut=2
// ".
std::string Describe(const std::vector<ShellEntry>& entries)
{
    std::string text;
    for (const ShellEntry& entry : entries)
        text += entry.text + "=" + std::to_string(entry.id) + " ";
    return text;
}

// Returns the first report of the class and counts every match, so a handler loaded twice shows as
// a count of 2. The pointer leads into `handlers` and is good only as long as that vector is
// unchanged; it is null when the count is 0.
const HandlerReport* TreelaceReport(const std::vector<HandlerReport>& handlers, int* count)
{
    const HandlerReport* found = nullptr;
    *count = 0;
    for (const HandlerReport& handler : handlers)
        if (SameText(handler.clsid, TreelaceClassIdText)) {
            found = found ? found : &handler;
            ++*count;
        }
    return found;
}

// RegSetValueA creates the key if it is missing and sets its unnamed value, which is where a
// handler key holds its class identifier.
bool SetDefaultValue(const std::string& path, const char* value)
{
    return RegSetValueA(HKEY_CLASSES_ROOT, path.c_str(), REG_SZ, value, DWORD(lstrlenA(value))) == ERROR_SUCCESS;
}

// For "Directory" this gives Directory\shellex\ContextMenuHandlers\TLHostTest. The last part is
// the tests' own name, so deleting the key leaves other handlers of the class alone.
std::string ExtraHandlerKey(const std::string& classKey)
{
    return classKey + "\\shellex\\ContextMenuHandlers\\" + ExtraHandlerName;
}

// Distinct colours inside a screen rectangle of a 24-bit bottom-up BMP.
int ColoursIn(const std::string& bmpPath, const RECT& area)
{
    std::ifstream file(bmpPath, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration. A file that
    // cannot be opened gives no bytes and ends in the size check below.
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
        return 0;
    auto* header = reinterpret_cast<const BITMAPFILEHEADER*>(bytes.data());
    auto* info = reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data() + sizeof(BITMAPFILEHEADER));
    // A positive height means that the rows are stored from the bottom up, which the offset below
    // relies on.
    if (info->biBitCount != 24 || info->biHeight <= 0)
        return 0;
    // BMP rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, and (15 + 3) & ~3
    // gives 16.
    LONG stride = (info->biWidth * 3 + 3) & ~3;
    std::set<DWORD> colours;
    // The area is clipped to the image, as a window may reach beyond the screen. Its right and
    // bottom edges are exclusive, and its coordinates are used as pixel positions, so the image
    // must begin at the screen's origin.
    for (LONG y = std::max(area.top, 0L); y < std::min(area.bottom, info->biHeight); ++y)
        for (LONG x = std::max(area.left, 0L); x < std::min(area.right, info->biWidth); ++x) {
            // The top row is stored last: in an image 100 rows high, y = 0 is read from stored row
            // 99.
            size_t at = header->bfOffBits + size_t(info->biHeight - 1 - y) * stride + size_t(x) * 3;
            if (at + 3 > bytes.size())
                return 0;
            // Without the BYTE casts a signed char of 0x80 or more would extend its sign into the
            // higher bits and make different colours equal.
            colours.insert(DWORD(BYTE(bytes[at])) | DWORD(BYTE(bytes[at + 1])) << 8 | DWORD(BYTE(bytes[at + 2])) << 16);
        }
    return int(colours.size());
}

// GoogleTest makes a new fixture object for each test, so `com` and `host` are fresh every time,
// while the static members last for the whole suite.
class HostMenu : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        // Must be read before DllRegisterServer runs; afterwards the key exists either way, and
        // TearDownTestSuite could not tell whether to unregister.
        wasRegistered = RegistryKeyExists(HKEY_CLASSES_ROOT, ClassKey);
        // registered by its own entry point, then unmapped again, so that the
        // host's loading of it through COM can be seen
        HMODULE library = LoadTreelace();
        ASSERT_NE(library, nullptr) << "cannot load " << BuildPath("TREELACE_DLL");
        auto registerServer = RegistrationEntry(library, "DllRegisterServer");
        ASSERT_NE(registerServer, nullptr);
        ASSERT_EQ(registerServer(), S_OK);
        FreeLibrary(library);

        folder = FreshFixtureFolder("host");
        CreateDirectoryA((folder + "\\Alpha").c_str(), nullptr);
        // Alpha is the folder's only subfolder, and StatusBarFollowsTheSelection expects it as the
        // first entry of the Treelace popup.
        CreateDirectoryA((folder + "\\Alpha\\Deep").c_str(), nullptr);
        WriteFile(folder + "\\notes.txt");
    }
    static void TearDownTestSuite()
    {
        // The extra keys go before the early return below, because a failed ASSERT in
        // LoadsTheHandlersOfTheItemsClasses skips that test's own deletion.
        DeleteRegistryTree(HKEY_CLASSES_ROOT, ExtraHandlerKey("*").c_str());
        DeleteRegistryTree(HKEY_CLASSES_ROOT, ExtraHandlerKey("Directory").c_str());
        if (wasRegistered)
            return;
        HMODULE library = LoadTreelace();
        if (auto unregister = RegistrationEntry(library, "DllUnregisterServer"))
            unregister();
        FreeLibrary(library);
    }

    // Earlier tests move the pointer onto menu entries, while the status bar test needs a menu
    // that opens with nothing selected, so the pointer is moved away before each start.
    void SetUp() override
    {
        ParkPointer();
        ASSERT_TRUE(host.Start()) << "the host window could not be made";
    }
    // GoogleTest runs this after a failed ASSERT too, so a test that leaves early with its menu
    // open still has its host stopped.
    void TearDown() override { host.Stop(); }

    // Callers give either a path with csidl -1 or an empty path with a CSIDL. Zero could not stand
    // for "none", since CSIDL_DESKTOP is 0.
    HostMenuRequest Request(const std::string& path, int csidl = -1, UINT flags = CMF_NORMAL)
    {
        HostMenuRequest request;
        request.target.path = path;
        request.target.csidl = csidl;
        request.screenPoint = MenuPoint;
        request.flags = flags;
        return request;
    }

    ::testing::AssertionResult Open(const HostMenuRequest& request)
    {
        if (!host.OpenMenu(request))
            return ::testing::AssertionFailure() << "the host refused to open a menu";
        if (!host.WaitForMenuIdle(MenuTimeoutMs)) {
            // Waits for the end before the result is read for the message. A failing Open can
            // therefore take two timeouts, 30 seconds.
            host.WaitForMenuEnd(MenuTimeoutMs);
            return ::testing::AssertionFailure() << "no idle menu; build result 0x" << std::hex
                                                 << host.Result().buildResult << std::dec << ", "
                                                 << host.Result().menuEntries << " entries";
        }
        return ::testing::AssertionSuccess();
    }

    // The caller must already have closed the menu with Esc, CancelMenu or a choice, or this runs
    // into the timeout. ASSERT cannot be used in a function that returns a value, so the result
    // comes back even after a timeout.
    HostMenuResult End()
    {
        EXPECT_TRUE(host.WaitForMenuEnd(MenuTimeoutMs)) << "the menu did not end";
        return host.Result();
    }

    // A missing text fails the test but does not stop it, and the negative position is still
    // returned; check it before using it where the rest depends on it.
    int PositionOf(const std::string& text)
    {
        int position = FindMenuItem(host.Menu(), text);
        EXPECT_GE(position, 0) << "no \"" << text << "\" in the host's menu";
        return position;
    }

    static bool wasRegistered;
    static std::string folder;
    // Declared before `host`, so it is constructed first and destroyed last.
    ComScope com;
    ContextMenuHost host;
};

bool HostMenu::wasRegistered = false;
std::string HostMenu::folder;

// First, while the library is not yet mapped into this process.
TEST_F(HostMenu, CreatesTheRegisteredLibraryThroughComAndDismissesWithEscape)
{
    std::string library = BuildPath("TREELACE_DLL");
    // Holds only if FreeLibrary in SetUpTestSuite dropped the last reference and no earlier test
    // has opened a menu in this process, so this test has to stay first.
    ASSERT_EQ(GetModuleHandleA(library.c_str()), nullptr) << library << " was mapped before the host's menu";
    ASSERT_TRUE(Open(Request(folder)));

    EXPECT_NE(GetModuleHandleA(library.c_str()), nullptr) << "COM did not load " << library << " from the registry";
    int count = 0;
    const HandlerReport* treelace = TreelaceReport(host.Handlers(), &count);
    ASSERT_NE(treelace, nullptr) << "the host did not find Treelace under Folder\\shellex\\ContextMenuHandlers";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(treelace->classKey, "Folder");
    EXPECT_EQ(treelace->createResult, S_OK);
    EXPECT_EQ(treelace->initializeResult, S_OK);
    EXPECT_TRUE(SUCCEEDED(treelace->queryResult)) << "QueryContextMenu gave 0x" << std::hex << treelace->queryResult;
    // On success QueryContextMenu returns the highest offset it used plus one in the code part:
    // offsets 0 to 4 give 5. The host must reserve that many identifiers, or the next handler's
    // would overlap.
    EXPECT_EQ(treelace->idCount, UINT(HRESULT_CODE(treelace->queryResult)));
    EXPECT_GE(FindMenuItem(host.Menu(), "Treelace"), 0) << "the handler's entry is not in the host's menu";

    EXPECT_TRUE(host.PressKey(VK_ESCAPE));
    HostMenuResult result = End();
    EXPECT_EQ(result.command, 0u);
    EXPECT_EQ(result.invokeResult, S_FALSE) << "something was invoked after Esc";
    // Menu() is expected to be null once the menu has ended, so handles, positions and identifiers
    // have to be read before End().
    EXPECT_EQ(host.Menu(), nullptr);
}

TEST_F(HostMenu, HoldsTheShellsOwnVerbsForTheFlagsAsked)
{
    ShellOwnMenu normal(folder, CMF_NORMAL), explore(folder, CMF_EXPLORE);
    ASSERT_TRUE(normal.Built() && explore.Built()) << "the shell gave no context menu for " << folder;
    // only a host that passes its flags on can match both
    ASSERT_NE(Describe(normal.Entries()), Describe(explore.Entries()));

    for (UINT flags : { UINT(CMF_NORMAL), UINT(CMF_EXPLORE) }) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        ASSERT_TRUE(Open(Request(folder, -1, flags)));
        std::string expected = Describe((flags == CMF_EXPLORE ? explore : normal).Entries());
        EXPECT_EQ(Describe(ShellEntriesOf(host.Menu(), host.Handlers())), expected);
        // the popup on screen is the host's menu
        std::vector<ShownPopup> popups = host.ShownPopups();
        // Fatal, because popups[0] is read next.
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].menu, host.Menu());
        EXPECT_EQ(host.CurrentPopup(), host.Menu());
        host.CancelMenu();
        EXPECT_EQ(End().command, 0u) << "cancelling chose a command";
    }
}

TEST_F(HostMenu, LoadsTheHandlersOfTheItemsClasses)
{
    struct Case {
        const char* name;
        std::string path;
        int csidl;
        const char* extraClass;       // also registered under this class, or null
        const char* expectedClass;    // where Treelace is found, or null when not loaded
    };
    // Treelace's own registration is under Folder. With a second one under Directory the report
    // must name Directory and the count must stay 1: the more specific class is found first and
    // the repeat under Folder is skipped.
    const Case cases[] = {
        { "folder", folder, -1, nullptr, "Folder" },
        { "folder, also under Directory", folder, -1, "Directory", "Directory" },
        { "Start Menu", "", CSIDL_STARTMENU, nullptr, "Folder" },
        { "desktop", "", CSIDL_DESKTOP, nullptr, "Folder" },
        { "file, under *", folder + "\\notes.txt", -1, "*", "*" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.extraClass) {
            ASSERT_TRUE(SetDefaultValue(ExtraHandlerKey(test.extraClass), TreelaceClassIdText));
        }
        ASSERT_TRUE(Open(Request(test.path, test.csidl)));
        EXPECT_FALSE(ShellEntriesOf(host.Menu(), host.Handlers()).empty()) << "no shell verbs";
        int count = 0;
        const HandlerReport* treelace = TreelaceReport(host.Handlers(), &count);
        ASSERT_NE(treelace, nullptr);
        EXPECT_EQ(count, 1) << "a handler registered twice is loaded once";
        EXPECT_EQ(treelace->classKey, test.expectedClass);
        EXPECT_EQ(treelace->initializeResult, S_OK);
        // Only the file case has .txt in its path; for the other cases `file` is false and the
        // check in the loop holds whatever the handler's class.
        bool file = test.path.find(".txt") != std::string::npos;
        for (const HandlerReport& handler : host.Handlers()) {
            EXPECT_FALSE(file && (handler.classKey == "Folder" || handler.classKey == "Directory"))
                << "a folder handler was loaded for a file: " << handler.clsid << " from " << handler.classKey;
        }
        host.CancelMenu();
        End();
        // Removed before the next case: the cases after the Directory one expect Folder again.
        if (test.extraClass)
            DeleteRegistryTree(HKEY_CLASSES_ROOT, ExtraHandlerKey(test.extraClass).c_str());
    }
}

TEST_F(HostMenu, StatusBarFollowsTheSelection)
{
    ShellOwnMenu shell(folder, CMF_NORMAL);
    ASSERT_TRUE(shell.Built());
    ASSERT_TRUE(Open(Request(folder)));
    std::string resting = host.StatusText();
    EXPECT_TRUE(SameText(resting, folder)) << "before any selection the status bar shows \"" << resting << "\"";

    // the handler's entry, and an entry of its own submenu
    ASSERT_GE(FindMenuItem(host.Menu(), "Treelace"), 0) << "no Treelace entry in the host's menu";
    ASSERT_TRUE(host.HighlightEntry("Treelace"));
    EXPECT_EQ(host.StatusText(), "Treelace options...");
    // Right opens the submenu and selects its first entry, so one key press tests both the popup
    // and its help text.
    ASSERT_TRUE(host.PressKey(VK_RIGHT));
    ASSERT_NE(host.CurrentPopup(), host.Menu()) << "Right did not open the Treelace entry's popup";
    EXPECT_EQ(HighlightedMenuItem(host.CurrentPopup()), 0);
    EXPECT_TRUE(SameText(host.StatusText(), folder + "\\Alpha")) << "status bar: " << host.StatusText();
    // With a submenu open, Esc closes only that submenu; the host's menu stays open for the
    // selections below.
    ASSERT_TRUE(host.PressKey(VK_ESCAPE));
    ASSERT_EQ(host.CurrentPopup(), host.Menu());

    // the shell's entries: Wine's shell has no help texts, so the handler's
    // text must give way to the shell's empty one
    struct Selection {
        const char* text;
        bool byPointer;
    };
    // One entry is reached by keyboard and one by pointer, so both ways of selecting have to
    // update the status bar.
    for (const Selection& selection : { Selection{ "Copy", false }, Selection{ "Cut", true } }) {
        SCOPED_TRACE(selection.text);
        if (selection.byPointer) {
            RECT rect;
            ASSERT_TRUE(MenuItemScreenRect(host.Menu(), PositionOf(selection.text), &rect));
            ASSERT_TRUE(host.MovePointer({ (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 }));
        } else {
            ASSERT_TRUE(host.HighlightEntry(selection.text));
        }
        // Checked before the text, so that a wrong status text can be told from a selection that
        // never moved.
        EXPECT_EQ(HighlightedMenuItem(host.Menu()), PositionOf(selection.text));
        // The identifier is looked up in the reference menu itself, so the expected text does not
        // depend on the host's numbering.
        EXPECT_EQ(host.StatusText(), shell.HelpText(shell.IdOf(selection.text)));
    }

    ASSERT_TRUE(host.PressKey(VK_ESCAPE));
    End();
    EXPECT_EQ(host.StatusText(), resting) << "the status bar kept the menu's help";
}

TEST_F(HostMenu, ChosenShellCommandReachesTheShell)
{
    // Registering a name that already exists returns the existing format, so this is the number
    // the shell uses for its copied items.
    const UINT idListFormat = RegisterClipboardFormatA(ShellIdListFormat);
    for (bool byPointer : { false, true }) {
        SCOPED_TRACE(byPointer ? "pointer" : "keyboard");
        // Emptied in each round, or the pointer round would pass on what the keyboard round had
        // copied. It is closed again before the menu opens, because the shell has to open the
        // clipboard itself.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        CloseClipboard();
        ASSERT_FALSE(IsClipboardFormatAvailable(idListFormat));

        ASSERT_TRUE(Open(Request(folder)));
        int copy = PositionOf("Copy");
        ASSERT_GE(copy, 0);
        UINT copyId = MenuItemId(host.Menu(), copy);
        if (byPointer) {
            RECT rect;
            ASSERT_TRUE(MenuItemScreenRect(host.Menu(), copy, &rect));
            RECT popup;
            GetWindowRect(host.CurrentPopupWindow(), &popup);
            POINT centre = { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 };
            // A click outside the popup would dismiss the menu and look like a command that was
            // never chosen, so the point is checked first.
            ASSERT_TRUE(PtInRect(&popup, centre)) << "entry rectangle " << rect.left << "," << rect.top
                                                  << " lies outside its popup at " << popup.left << "," << popup.top;
            ASSERT_TRUE(host.Click(centre));
        } else {
            ASSERT_TRUE(host.HighlightEntry("Copy"));
            ASSERT_TRUE(host.PressKey(VK_RETURN));
        }
        HostMenuResult result = End();
        EXPECT_EQ(result.command, copyId);
        EXPECT_EQ(result.owner, CompositeContextMenu::ShellPartName);
        EXPECT_EQ(result.verb, "copy");
        EXPECT_EQ(result.invokeResult, S_OK);
        EXPECT_TRUE(IsClipboardFormatAvailable(idListFormat)) << "the shell's copy did not reach the clipboard";
    }
}

// Interactive use: a right-click in the window shows the menu where it was clicked.
TEST_F(HostMenu, RightClickInAnInteractiveWindowShowsTheMenuThere)
{
    // SetUp has already started the host without an interactive request, so it is stopped and
    // started again with one. TearDown stops the second run.
    host.Stop();
    host.SetInteractiveRequest(Request(folder));
    ASSERT_TRUE(host.Start());
    RECT client;
    GetClientRect(host.Window(), &client);
    // A client rectangle starts at 0,0, so right and bottom are its width and height; the point is
    // then turned into screen coordinates for the click.
    POINT click = { client.right / 3, client.bottom / 3 };
    ClientToScreen(host.Window(), &click);
    ASSERT_TRUE(host.Click(click, true));
    ASSERT_TRUE(host.WaitForMenuIdle(MenuTimeoutMs)) << "no menu after a right-click at " << click.x << "," << click.y;
    EXPECT_GE(FindMenuItem(host.Menu(), "Copy"), 0);
    RECT popup;
    GetWindowRect(host.CurrentPopupWindow(), &popup);
    // Windows moves a popup that would not fit on the screen, so this equality needs room to the
    // right of and below the click.
    EXPECT_EQ(popup.left, click.x);
    EXPECT_EQ(popup.top, click.y);
    ASSERT_TRUE(host.PressKey(VK_ESCAPE));
    EXPECT_EQ(End().command, 0u);
}

TEST_F(HostMenu, ScreenshotShowsTheOpenMenu)
{
    ASSERT_TRUE(Open(Request(folder)));
    std::vector<ShownPopup> popups = host.ShownPopups();
    ASSERT_FALSE(popups.empty());
    RECT area;
    GetWindowRect(popups[0].window, &area);
    // Taken while the menu is still open; the window's rectangle is read beforehand, since the
    // window is gone after CancelMenu.
    std::string path = SaveScreenshot("host-menu");
    int colours = ColoursIn(path, area);
    EXPECT_GE(colours, MinimumMenuColours) << path << " shows the menu's area in " << colours << " colours";
    host.CancelMenu();
    End();
}

} // namespace
