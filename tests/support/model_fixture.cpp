/*
 * Builds menu levels by hand from real shell items and publishes them in the global LevelTable.
 * AddLevel turns paths into ID lists, and DescribeList fills a record from each by binding to the
 * parent folder. ShowMenuWindow adds a plain window in place of a menu. The fixture owns the
 * levels, records and windows, while the table holds bare pointers, so one fixture at a time may
 * be alive and its destructor empties the table before the memory goes.
 */
#include "model_fixture.h"
#include "base/module_state.h"
#include "settings/settings.h"
#include "tests/support/wine_support.h"
#include "shell/item_description.h"
#include "shell/shell_idlist.h"
#include "tests/wine/shell_fixture.h"


namespace {

constexpr char StandInClass[] = "TreelaceTestMenuStandIn";

bool RegisterStandInClass()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    // A system colour serves as a class brush when given as its index plus one.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_MENU + 1);
    windowClass.lpszClassName = StandInClass;
    WNDCLASSA existing;
    // From the second call on, registering fails because the class exists, and the lookup turns
    // that into success.
    return RegisterClassA(&windowClass) || GetClassInfoA(windowClass.hInstance, StandInClass, &existing);
}

} // namespace

LPITEMIDLIST DesktopChildList(const std::string& name)
{
    IEnumIDList* children = nullptr;
    // EnumObjects can answer S_FALSE without an enumerator, which is treated as nothing found.
    if (DesktopFolder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN,
                                   &children) != S_OK || !children)
        return nullptr;
    LPITEMIDLIST found = nullptr, child = nullptr;
    // Stops at the first match, compared without regard to case. Lists that do not match are freed
    // here; the match passes to the caller.
    while (!found && children->Next(1, &child, nullptr) == S_OK) {
        char text[ItemNameSize];
        if (GetItemName(DesktopFolder, child, text, SHGDN_INFOLDER | SHGDN_FORPARSING) && lstrcmpiA(text, name.c_str()) == 0)
            found = child;
        else
            FreeShellBlock(child);
    }
    children->Release();
    return found;
}

bool DescribeList(LPCITEMIDLIST list, MenuItem& record)
{
    // Works on a copy, so that splitting off the last identifier leaves the caller's list alone.
    LPITEMIDLIST parent = IdListCopy(list);
    LPITEMIDLIST child = parent ? IdListSplitLast(parent) : nullptr;
    IShellFolder* folder = child ? BindToFolder(DesktopFolder, parent) : nullptr;
    bool described = folder && DescribeItem(SHGDN_NORMAL, parent, child, folder, record, nullptr);
    if (folder)
        folder->Release();
    FreeShellBlock(parent);
    FreeShellBlock(child);
    return described;
}

std::string DesktopDirectory()
{
    // Starts empty, so a failed lookup gives an empty string.
    char path[MAX_PATH] = "";
    SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE);
    return path;
}

std::string PlaceOnDesktop(const std::string& name)
{
    std::string path = DesktopDirectory() + "\\" + name;
    WriteFile(path);
    return path;
}

void ListFilesWith(const char* extensions)
{
    // Begins with a default record, so nothing a test set earlier carries over.
    SettingsRecord settings;
    settings.UseExtensions = 1;
    // Cuts a longer text to ExtensionListSize - 1 characters and ends it with a zero.
    lstrcpynA(settings.ExtensionList, extensions, ExtensionListSize);
    ReplaceSettings(settings);
}

ModelFixture::ModelFixture()
{
    for (auto& entry : LevelTable)
        entry = nullptr;
    LevelTable[0] = &RootLevel;
    CurrentItemId = 0;
}

ModelFixture::~ModelFixture()
{
    // The table is cleared first, so no entry points at a level that is about to be freed.
    for (auto& entry : LevelTable)
        entry = nullptr;
    LevelTable[0] = &RootLevel;
    // RootLevel outlives the fixture, and its window may be one of those destroyed below.
    RootLevel.menuWindow = nullptr;
    CurrentItemId = 0;
    // Clears what the records hold; the arrays and levels themselves go with the unique_ptrs after
    // this body.
    for (OwnedLevel& owned : levels)
        for (int i = 0; i < owned.level->itemCount; ++i)
            ClearRecord(owned.items[i]);
    // DestroyWindow works on the creating thread alone, so the fixture must end on the thread that
    // called ShowMenuWindow.
    for (HWND window : windows)
        DestroyWindow(window);
}

MenuLevel& ModelFixture::AddLevel(UINT32 number, const std::vector<LPCITEMIDLIST>& lists)
{
    OwnedLevel owned;
    owned.level.reset(new MenuLevel{});
    // One record more than is counted, so a level without lists still has a record behind its
    // pointer.
    owned.items.reset(new MenuItem[lists.size() + 1]());
    MenuLevel& level = *owned.level;
    level.levelNumber = number;
    level.items = owned.items.get();
    level.itemCount = int(lists.size());
    // A null list, or one that cannot be described, keeps its place, so record i belongs to list
    // i.
    for (size_t i = 0; i < lists.size(); ++i)
        if (lists[i])
            DescribeList(lists[i], level.items[i]);
    // The level is filled and marked done before the table shows it to anyone.
    level.done = 1;
    LevelTable[number] = &level;
    // Moves the owning pointers and not what they own, so `level` and the table's entry stay
    // valid, also when the vector grows later.
    levels.push_back(std::move(owned));
    return level;
}

MenuLevel& ModelFixture::AddLevel(UINT32 number, const std::vector<std::string>& paths)
{
    // Keeps the lists alive until the call below has copied them; `lists` holds bare pointers to
    // them.
    std::vector<shell_test::List> owned;
    std::vector<LPCITEMIDLIST> lists;
    for (const std::string& path : paths) {
        owned.push_back(shell_test::AbsoluteList(path));
        lists.push_back(owned.back().get());
    }
    return AddLevel(number, lists);
}

HWND ModelFixture::ShowMenuWindow(MenuLevel& level, const RECT& rect)
{
    if (!RegisterStandInClass())
        return nullptr;
    // Takes a width and a height, not corners: a rect of 10, 20, 110, 220 gives a window of 100 by
    // 200.
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, StandInClass, "", WS_POPUP | WS_VISIBLE,
                                  rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    if (window)
        windows.push_back(window);
    level.menuWindow = window;
    return window;
}
