// Filling the cascade's popups through the host: order, columns, the cap,
// the added entries, the second pass, and the supervision that cuts a
// population short when the user moves on.
#include "menus/menu_session.h"
#include "menus/owner_draw.h"
#include "menus/owner_hooks.h"
#include "menus/population.h"
#include "menus/sort_rule.h"
#include "base/module_state.h"
#include "shell/folder_tests.h"
#include "shell/shell_idlist.h"
#include "tests/host/menu_reading.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/cascade_fixture.h"
#include "tests/support/import_patch.h"
#include "tests/support/kept_fixture.h"
#include "tests/support/malloc_spy.h"
#include "tests/support/wine_support.h"
#include "tests/wine/shell_fixture.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace {

using shell_test::SettingsChange;

// Handed to StartWatchdog once for the whole suite, so these ten minutes must cover all the tests
// together, some of which may wait up to 60 seconds for a single second pass.
constexpr int WatchdogSeconds = 600;
// The usual limit for a state to be reached, not an expected duration. Waits for long second
// passes multiply it: 3 * 15000 is 45 seconds, 4 * 15000 a minute.
constexpr DWORD SettleTimeoutMs = 15000;
// Files in one slow folder. The four under "examine" together give a second pass 12000 names to
// read, and tests that act during the pass rely on that.
constexpr int SlowFolderFiles = 3000;
// Enough children that a population is still running when a test moves the pointer or holds a
// button. With fewer, the fill could finish first and the cut-short tests would fail.
constexpr int SlowFillFolders = 1200;

// Pads with zeros so that sorting by name is the same as sorting by number: Numbered("d", 7, 3)
// gives "d007", which stays ahead of "d010". Text beyond the 31 characters that fit would be
// truncated.
std::string Numbered(const char* prefix, int number, int digits)
{
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*d", prefix, digits, number);
    return text;
}

// A trailing backslash marks an entry as a folder, and the parent is listed ahead of its children.
// NumberedFolders("columns45", "f", 45, 2) returns 46 strings: "columns45\", then "columns45\f00\"
// to "columns45\f44\".
std::vector<std::string> NumberedFolders(const std::string& parent, const char* prefix, int count, int digits)
{
    std::vector<std::string> entries = { parent + "\\" };
    for (int i = 0; i < count; ++i)
        entries.push_back(parent + "\\" + Numbered(prefix, i, digits) + "\\");
    return entries;
}

// A folder whose children are all files that SlowlyExamined's filter leaves
// out by their extension: the children test must read every one's name
// before it answers. Four of them keep a level's second pass busy for over a
// second, long after a level opened beside it has finished.
std::vector<std::string> SlowFolder(const std::string& path)
{
    std::vector<std::string> entries = { path + "\\" };
    for (int i = 0; i < SlowFolderFiles; ++i)
        entries.push_back(path + "\\" + Numbered("file", i, 4) + ".txt");
    return entries;
}

// No parent entries, and a filter that must read a file's name to leave it out.
void SlowlyExamined(SettingsRecord& s)
{
    s.IncludeParent = 0;
    shell_test::ListOnlyPrograms(s);
}

// Positions, counted from 0, whose type has MFT_MENUBARBREAK, in ascending order. A break made
// with the plain MFT_MENUBREAK would not be found here.
std::vector<int> ColumnBreaks(HMENU menu)
{
    std::vector<int> breaks;
    for (int p = 0, count = GetMenuItemCount(menu); p < count; ++p)
        if (MenuItemInfo(menu, p, MIIM_FTYPE).fType & MFT_MENUBARBREAK)
            breaks.push_back(p);
    return breaks;
}

// Goes from menu position to record through entries[], because the records need not lie in menu
// order. The worker may be marking entries meanwhile, so the count is a snapshot; as an examined
// entry stays examined, the true number can only be lower by the time the caller looks at it.
int UnexaminedEntries(const MenuLevel* level)
{
    int unexamined = 0;
    for (int p = 0; p < level->entryCount; ++p)
        unexamined += level->items[level->entries[p]].examined ? 0 : 1;
    return unexamined;
}

// Screen coordinates, as the pointer functions expect. The rectangle starts at zero, so a failed
// lookup yields the point 0,0 if it leaves the rectangle alone.
POINT CentreOf(HMENU menu, int position)
{
    RECT rect = {};
    MenuItemScreenRect(menu, position, &rect);
    return { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 };
}

// Text to append to a failure message: comparing the cursor with the entry's rectangle tells
// whether the pointer missed the entry or the menu failed to react to it.
std::string Diagnose(MenuLevel* level, int position)
{
    POINT cursor;
    GetCursorPos(&cursor);
    RECT entry = {}, window = {};
    MenuItemScreenRect(level->menu, position, &entry);
    GetWindowRect(level->menuWindow, &window);
    char text[256];
    // menuWindow is an atomic, which cannot go through a variadic call as an object; load() takes
    // the handle out and the cast gives %p the pointer type it expects.
    std::snprintf(text, sizeof text, "; cursor %ld,%ld entry %ld,%ld-%ld,%ld window %p %ld,%ld-%ld,%ld visible %d levels %d",
                  cursor.x, cursor.y, entry.left, entry.top, entry.right, entry.bottom, (void*)level->menuWindow.load(),
                  window.left, window.top, window.right, window.bottom, IsWindowVisible(level->menuWindow),
                  LiveLevels.load());
    return text;
}

// One folder tree is built for the suite and shared by its tests, while the host is started and
// stopped around each test. TearDown insists that no level or popup is left, so a leak is reported
// by the test that caused it.
class CascadePopulation : public CascadeFixture {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(WatchdogSeconds);
        CascadeDriver::PrepareSuite();
        std::vector<std::string> entries;
        // Under "examine" the names put four slow folders at positions 0 to 3, ahead of a5quick at
        // 4 and a6empty at 5, so a pass in menu order reaches a5quick last but one. "refill" is a
        // chain, which gives a cascade three levels deep: refill shows a, a shows b, and b shows
        // c.
        for (const std::vector<std::string>& part :
             { NumberedFolders("columns45", "f", 45, 2), NumberedFolders("columns40", "f", 40, 2),
               NumberedFolders("many600", "d", 600, 3), NumberedFolders("exactly512", "d", 512, 3),
               NumberedFolders("slowfill", "s", SlowFillFolders, 4),
               std::vector<std::string>{ "refill\\", "refill\\a\\", "refill\\a\\b\\", "refill\\a\\b\\c\\" },
               std::vector<std::string>{ "empty\\", "examine\\", "examine\\a5quick\\", "examine\\a5quick\\sub\\",
                                         "examine\\a6empty\\", "examine\\readme.txt" },
               SlowFolder("examine\\a1slow"), SlowFolder("examine\\a2slow"), SlowFolder("examine\\a3slow"),
               SlowFolder("examine\\a4slow") })
            entries.insert(entries.end(), part.begin(), part.end());
        root = KeptFixtureFolder("cascade-population", entries);
    }
    static void TearDownTestSuite() { CascadeDriver::FinishSuite(); }

    void SetUp() override
    {
        // The base fixture comes first, and a failed start is a fatal assertion: the test body is
        // then skipped, but TearDown still runs.
        CascadeFixture::SetUp();
        ASSERT_TRUE(driver.Start()) << "the host or the linked handler could not be started";
    }
    void TearDown() override
    {
        // The host goes first, because its open menu keeps levels and popups alive; the counts
        // below can reach zero only after that.
        driver.Stop();
        // whatever a test made is gone once its menu has closed
        EXPECT_TRUE(WaitFor([] { return LiveLevels == 0 && LivePopups == 0; }, SettleTimeoutMs))
            << LiveLevels << " levels and " << LivePopups << " popups left";
        // Tests that install a failing or marking starter do not put the old one back themselves.
        // It is restored after the wait above, whatever the outcome of the test.
        StartWorkerThread = savedStarter;
        CascadeFixture::TearDown();
    }

    // A level 1 for the fixture's folder `name` with a popup of its own, to be
    // filled by calling PopulateLevel on this thread; null when the folder was
    // not found.
    static MenuLevel* LevelOfFixture(const char* name)
    {
        // Widens byte by byte, which is right only for ASCII paths; the fixture's own folder names
        // are all ASCII.
        std::wstring path(root.begin(), root.end());
        path += L"\\";
        path += std::wstring(name, name + std::strlen(name));
        LPITEMIDLIST list = nullptr;
        // ParseDisplayName takes a pointer to writable characters, hence &path[0] and not c_str().
        if (DesktopFolder->ParseDisplayName(nullptr, nullptr, &path[0], nullptr, &list, nullptr) != S_OK)
            return nullptr;
        MenuLevel* level = NewLevel();
        if (!level) {
            // No level has taken the ID list yet, so it must be freed here.
            FreeShellBlock(list);
            return nullptr;
        }
        // The list is handed over to the level: neither this function nor its callers free it
        // afterwards.
        level->folder = list;
        level->folderFlags = SFGAO_FOLDER | SFGAO_FILESYSTEM;
        level->levelNumber = 1;
        level->menu = CreatePopupMenu();
        // Zero is the value the refill test finds while the highlight is on the Treelace entry,
        // the entry from which level 1 opens. A value left by an earlier menu would name some
        // other entry as the origin.
        CurrentItemId = 0;
        return level;
    }

    // The tree's path, without a trailing backslash. Tests also compare it with the text of the
    // parent entry, since the folders they open lie directly beneath it.
    static std::string root;
    // Initialised when the test object is constructed, before the test body can replace the
    // starter.
    WorkerThreadStarter savedStarter = StartWorkerThread;
};

std::string CascadePopulation::root;

TEST_F(CascadePopulation, ColumnsBreakEveryItemsPerColumnEntries)
{
    // Must be set before the cascade opens. With 20 per column, breaks fall at positions 20 and
    // 40: in columns45 both are folders, in columns40 position 40 is already the separator.
    ItemsPerColumn = 20;
    struct Case { const char* folder; std::vector<int> breaks; } cases[] = {
        { "columns45", { 20, 40 } },       // separator at 45 and parent at 46 carry no break
        { "columns40", { 20, 40 } },       // the separator at 40 starts a column
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.folder);
        ASSERT_TRUE(driver.OpenCascade(root + "\\" + c.folder));
        HMENU menu = CascadeDriver::Level(1)->menu;
        std::vector<std::string> names = CascadeDriver::EntryNames(menu);
        // Both cases end their breaks at 40, so the number of names decides: 42 names mean 40
        // folders plus separator and parent. Anything else is taken for columns45, and the
        // assertion below then demands 47.
        int folders = c.breaks.back() == 40 && names.size() == 42 ? 40 : 45;
        ASSERT_EQ(names.size(), size_t(folders + 2));
        EXPECT_EQ(names[size_t(folders)], "") << "the separator follows the folders";
        EXPECT_EQ(names.back(), root) << "the parent entry comes last";
        EXPECT_EQ(ColumnBreaks(menu), c.breaks);
        ASSERT_TRUE(driver.CloseMenu());
    }
}

TEST_F(CascadePopulation, OnlyTheFirst512InSortOrderReachTheMenuAndAnEntryCountsTheRest)
{
    struct Case {
        const char* folder;
        bool includeParent;
        std::vector<std::string> after;   // the entries after the first 512
    } cases[] = {
        { "many600", true, { "88 more...", "", root } },
        { "many600", false, { "88 more..." } },
        { "exactly512", true, { "", root } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + (c.includeParent ? " with" : " without") + " the parent entry");
        // Lives for one round of the loop and is made before the cascade opens, as the population
        // has to see the setting.
        SettingsChange parent([&](SettingsRecord& s) { s.IncludeParent = c.includeParent; });
        ASSERT_TRUE(driver.OpenCascade(root + "\\" + c.folder));
        MenuLevel* level = CascadeDriver::Level(1);
        int children = std::strcmp(c.folder, "many600") == 0 ? 600 : 512;
        // The cap limits the menu, not the records. For many600 with the parent entry there are
        // 600 children and 3 added entries, 603 records, while the menu has 512 + 3 = 515
        // positions.
        EXPECT_EQ(level->itemCount, children + int(c.after.size())) << "every accepted child stays a record";
        ASSERT_EQ(GetMenuItemCount(level->menu), 512 + int(c.after.size()));
        std::vector<std::string> names = CascadeDriver::EntryNames(level->menu);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(names[size_t(i)], Numbered("d", i, 3)) << "position " << i;
        EXPECT_EQ(std::vector<std::string>(names.begin() + 512, names.end()), c.after);
        if (children > 512) {
            // Positions count from 0, so 512 is the first one after the 512 folders.
            MenuItem* more = CascadeDriver::RecordAt(level->menu, 512);
            char path[MAX_PATH] = "";
            EXPECT_TRUE(more->target && SHGetPathFromIDListA(more->target, path));
            EXPECT_STREQ(path, (root + "\\" + c.folder).c_str()) << "the count entry stands for the folder itself";
            EXPECT_NE(more->icon, TitleEntryIcon) << "the count entry is an entry to choose";
            EXPECT_FALSE(MenuItemInfo(level->menu, 512, MIIM_STATE).fState & MFS_GRAYED);
            // the second pass looks into every one of the 512 folders first
            ASSERT_TRUE(driver.WaitForExamined(1, 4 * SettleTimeoutMs));
            // Checked only after the second pass, because that pass is what hands out submenus;
            // before it, a null popup would prove nothing.
            EXPECT_EQ(GetSubMenu(level->menu, 512), nullptr) << "the count entry opens no popup";
        }
        ASSERT_TRUE(driver.CloseMenu());
    }
}

// A popup of 512 folders repaints as their entries are examined, and the menu
// draws every entry on each repaint: it still takes the keys and goes idle
// after each while its second pass runs.
TEST_F(CascadePopulation, APopupOfManyFoldersTakesKeysWhileItsSecondPassRuns)
{
    constexpr int Downs = 3;
    // The limit for a single key press, far below the time allowed for the pass, so a menu that
    // reacts only after the pass cannot slip through unnoticed.
    constexpr DWORD KeyBoundMs = 3000;
    ASSERT_TRUE(driver.OpenCascade(root + "\\exactly512"));
    MenuLevel* level = CascadeDriver::Level(1);
    EXPECT_GT(UnexaminedEntries(level), 0)
        << "the Right key that opened the popup was taken only once its second pass was over";
    for (int k = 0; k < Downs; ++k)
        ASSERT_TRUE(driver.host.PressKey(VK_DOWN, KeyBoundMs)) << "Down " << k + 1 << " was not taken";
    // Sampled straight after the last key. If it were 0, the keys might have been taken after the
    // pass and the test would have shown nothing, hence the fatal assertion below.
    int unexamined = UnexaminedEntries(level);
    // Opening with the Right key leaves the highlight on position 0, so three Downs end on
    // position 3.
    EXPECT_EQ(HighlightedMenuItem(level->menu), Downs);
    ASSERT_GT(unexamined, 0) << "the second pass was over before the keys had been taken";
    ASSERT_TRUE(driver.WaitForExamined(1, 4 * SettleTimeoutMs));
    ASSERT_TRUE(driver.CloseMenu());
}

TEST_F(CascadePopulation, AnEmptyFolderShowsEmptySeparatorAndParent)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\empty"));
    MenuLevel* level = CascadeDriver::Level(1);
    HMENU menu = level->menu;
    ASSERT_EQ(CascadeDriver::EntryNames(menu), (std::vector<std::string>{ "(Empty)", "", root }));
    EXPECT_EQ(CascadeDriver::RecordAt(menu, 0)->icon, TitleEntryIcon);
    EXPECT_TRUE(MenuItemInfo(menu, 0, MIIM_STATE).fState & MFS_GRAYED) << "(Empty) is disabled";
    EXPECT_TRUE(MenuItemInfo(menu, 1, MIIM_FTYPE).fType & MFT_OWNERDRAW) << "the separator is drawn by the library";
    // A separator has a record like other entries, but with a null target. The desktop tests use
    // that to notice where the listed entries end.
    EXPECT_EQ(CascadeDriver::RecordAt(menu, 1)->target, nullptr);
    MenuItem* parent = CascadeDriver::RecordAt(menu, 2);
    // This test never waits for the second pass: the parent entry must have its popup and its
    // examined mark as soon as the level is shown.
    EXPECT_NE(GetSubMenu(menu, 2), nullptr) << "the parent entry gets its popup at once";
    EXPECT_EQ(parent->examined, 1);
    char path[MAX_PATH] = {};
    SHGetPathFromIDListA(parent->target, path);
    EXPECT_STREQ(path, root.c_str()) << "the parent entry stands for the parent folder";
    // "(Empty)", the separator and the parent entry each take a record, though the folder itself
    // has no children.
    EXPECT_EQ(level->itemCount, 3);
}

TEST_F(CascadePopulation, DesktopLevelListsEverythingInGroups)
{
    // The call below writes into the string's own buffer, so it needs MAX_PATH characters in
    // advance; the resize then cuts it at the terminator. Without that cut, the names appended
    // later would come after the padding zeros.
    std::string desktop(MAX_PATH, '\0');
    SHGetSpecialFolderPathA(nullptr, &desktop[0], CSIDL_DESKTOPDIRECTORY, FALSE);
    desktop.resize(std::strlen(desktop.c_str()));
    BuildTree(desktop, { "zz-desk-folder\\", "Desk-note.txt", "aa-desk-folder\\" });

    ASSERT_TRUE(driver.OpenHostMenu("", CSIDL_STARTMENU));
    ASSERT_TRUE(driver.OpenTreelace());
    MenuLevel* level = CascadeDriver::Level(1);
    EXPECT_TRUE(IdListIsEmpty(level->folder)) << "the Start Menu folder opens the desktop";
    std::vector<std::string> names = CascadeDriver::EntryNames(level->menu);
    int note = CascadeDriver::PositionOf(level->menu, "Desk-note.txt");
    EXPECT_GE(note, 0) << "files on the desktop pass without the filter";
    EXPECT_LT(CascadeDriver::PositionOf(level->menu, "aa-desk-folder"),
              CascadeDriver::PositionOf(level->menu, "zz-desk-folder"));
    // groups: other folders, file-system folders, other non-folders, file-system non-folders
    int lastGroup = -1;
    // Starts empty and is not compared for the first record: lastGroup begins at -1, which no
    // group equals.
    std::string lastName;
    for (int p = 0; p < GetMenuItemCount(level->menu); ++p) {
        MenuItem* record = CascadeDriver::RecordAt(level->menu, p);
        ASSERT_NE(record, nullptr);
        if (!record->target)
            break;   // the added entries, if any
        bool folder = record->flags & SFGAO_FOLDER, fileSystem = record->flags & SFGAO_FILESYSTEM;
        // Turns the two flags into a rank from 0 to 3. aa-desk-folder is a folder in the file
        // system, 0 + 1 = 1; Desk-note.txt is a file, 2 + 1 = 3. The rank may stay or rise down
        // the menu but not fall.
        int group = (folder ? 0 : 2) + (fileSystem ? 1 : 0);
        EXPECT_GE(group, lastGroup) << record->name << " after " << lastName;
        if (group == lastGroup) {
            // Names are compared only within a group, since a new group starts its own alphabet.
            // The comparison is strict, so two equal names in a row fail as well.
            EXPECT_LT(CompareNamesAscii(lastName.c_str(), record->name), 0) << record->name << " after " << lastName;
        }
        lastGroup = group;
        lastName = record->name;
    }
    ASSERT_TRUE(driver.CloseMenu());
    // These entries were made on the real desktop folder, outside the suite's own tree, so the
    // test removes them itself once the menu has closed.
    RemoveTree(desktop + "\\zz-desk-folder");
    RemoveTree(desktop + "\\aa-desk-folder");
    DeleteFileA((desktop + "\\Desk-note.txt").c_str());
}

TEST_F(CascadePopulation, OutsideTheFileSystemTheShellsOrderHolds)
{
    ASSERT_TRUE(driver.OpenHostMenu("", CSIDL_STARTMENU));
    ASSERT_TRUE(driver.OpenTreelace());
    MenuLevel* desktop = CascadeDriver::Level(1);
    int computer = -1;
    for (int p = 0; p < GetMenuItemCount(desktop->menu) && computer < 0; ++p) {
        MenuItem* record = CascadeDriver::RecordAt(desktop->menu, p);
        LPITEMIDLIST drives = nullptr;
        SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &drives);
        // Found by its ID list and not by its name, because the shown name depends on the system's
        // language and settings.
        if (record && record->target && SameIdList(record->target, drives))
            computer = p;
        FreeShellBlock(drives);
    }
    ASSERT_GE(computer, 0) << "no My Computer on the desktop level";
    // The entry can be opened only once the second pass has given it a submenu.
    ASSERT_TRUE(driver.WaitForExamined(1));
    ASSERT_TRUE(driver.OpenEntry(1, computer));
    MenuLevel* level = CascadeDriver::Level(2);
    EXPECT_EQ(level->folderFlags & SFGAO_FILESYSTEM, 0u) << "My Computer is outside the file system";
    int drives = 0;
    for (int p = 0; p + 1 < GetMenuItemCount(level->menu); ++p) {
        MenuItem* a = CascadeDriver::RecordAt(level->menu, p);
        MenuItem* b = CascadeDriver::RecordAt(level->menu, p + 1);
        if (!a->target || !b->target)
            break;
        ++drives;
        HRESULT order = DesktopFolder->CompareIDs(0, b->target, a->target);
        // CompareIDs returns its order in the low word as a signed 16-bit number, so 0xFFFF must
        // be read as -1 and not 65535. The arguments are b, then a: a negative result would mean
        // that the later entry belongs first.
        EXPECT_GE(SHORT(LOWORD(order)), 0) << b->name << " should come before " << a->name;
    }
    // The loop counts neighbouring pairs, so one pair already means two entries.
    EXPECT_GE(drives, 1) << "Wine shows at least C: and Z:";
}

TEST_F(CascadePopulation, SecondPassMarksEntriesAndGivesSubmenus)
{
    // Without this filter the .txt files would be accepted as children: the slow folders would
    // answer at their first file, and would get submenus too.
    SettingsChange slowly(SlowlyExamined);
    ASSERT_TRUE(driver.OpenCascade(root + "\\examine"));
    MenuLevel* level = CascadeDriver::Level(1);
    HMENU menu = level->menu;
    ASSERT_EQ(CascadeDriver::EntryNames(menu),
              (std::vector<std::string>{ "a1slow", "a2slow", "a3slow", "a4slow", "a5quick", "a6empty" }));
    // Read right after opening, while the pass is still in the slow folders. The pointer has not
    // been placed on an entry here, so the entries are taken in menu order.
    EXPECT_EQ(CascadeDriver::RecordAt(menu, 5)->examined, 0) << "examined before the slow entries before it";
    EXPECT_EQ(GetSubMenu(menu, 4), nullptr) << "a submenu before the second pass came to it";
    ASSERT_TRUE(driver.WaitForExamined(1));
    // Just a5quick qualifies, as it holds the folder "sub". The slow folders contain nothing but
    // filtered files, and a6empty contains nothing.
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(GetSubMenu(menu, p) != nullptr, p == 4) << CascadeDriver::EntryNames(menu)[size_t(p)];
    // Masks both flags and compares with one: the submenu must be there and the parent entry must
    // not, because IncludeParent is 0.
    EXPECT_EQ(CascadeDriver::RecordAt(menu, 4)->flags & (HasSubmenu | ShowParentEntry), HasSubmenu);
    EXPECT_TRUE(WaitFor([] { return BusyCursorCount == 0; }, SettleTimeoutMs))
        << "the worker did not end its busy cursor after the second pass: " << BusyCursorCount;
}

// When each entry of a level is marked examined, watched from a thread of its own.
class ExaminationClock {
public:
    // The thread starts in the constructor's body, after all members are initialised, and times
    // already has its final size, so the watcher never sees the vector move. The level must
    // outlive the clock.
    ExaminationClock(MenuLevel* level) : level(level), times(size_t(level->entryCount), 0)
    {
        thread = CreateThread(nullptr, 0, Watch, this, 0, nullptr);
    }
    ~ExaminationClock()
    {
        // The watcher uses this object's members, so it has to end before they are destroyed; the
        // wait without a limit is short because the loop looks at stop after every sweep.
        stop = true;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    // Ticks at which position p was found examined; 0 while it is not.
    DWORD At(int p) const { return times[size_t(p)]; }

private:
    static DWORD WINAPI Watch(void* parameter)
    {
        auto* clock = static_cast<ExaminationClock*>(parameter);
        MenuLevel* level = clock->level;
        // Positions not yet stamped. Each is counted down once, since a stamped slot is no longer
        // zero, and the thread ends by itself when none are left.
        int left = level->entryCount;
        while (!clock->stop && left > 0) {
            for (int p = 0; p < level->entryCount; ++p)
                if (!clock->times[size_t(p)] && level->items[level->entries[p]].examined) {
                    clock->times[size_t(p)] = GetTickCount();
                    --left;
                }
            // Entries that finish within one sweep or one clock tick get equal times. The strict
            // comparisons in the tests therefore need entries whose examination takes much longer
            // than that, which the slow folders provide.
            Sleep(2);
        }
        return 0;
    }

    MenuLevel* level;
    std::vector<DWORD> times;
    std::atomic<bool> stop{ false };
    HANDLE thread = nullptr;
};

// An entry's "?" goes as soon as its own tests are over, not once a slower
// entry after it is done too.
TEST_F(CascadePopulation, EachEntryShowsExaminedAsSoonAsItsTestsAreOver)
{
    SettingsChange slowly(SlowlyExamined);
    ASSERT_TRUE(driver.OpenCascade(root + "\\examine"));
    MenuLevel* level = CascadeDriver::Level(1);
    // Started at once after opening: entries examined before the clock exists would all be stamped
    // in its first sweep and look simultaneous.
    ExaminationClock clock(level);
    ASSERT_TRUE(driver.WaitForExamined(1, 3 * SettleTimeoutMs));
    // The level may be fully examined a moment before the watcher's next sweep, so the last stamp
    // to be compared is awaited separately.
    ASSERT_TRUE(WaitFor([&] { return clock.At(3) != 0; }, SettleTimeoutMs));
    for (int p = 0; p < 3; ++p)
        EXPECT_LT(clock.At(p), clock.At(p + 1))
            << CascadeDriver::EntryNames(level->menu)[size_t(p)] << " showed examined only with the slow entry after it";
}

TEST_F(CascadePopulation, TheEntryUnderTheRestingPointerIsExaminedAndOpenedFirst)
{
    SettingsChange slowly(SlowlyExamined);
    ASSERT_TRUE(driver.OpenCascade(root + "\\examine"));
    MenuLevel* level = CascadeDriver::Level(1);
    HMENU menu = level->menu;
    ASSERT_EQ(CascadeDriver::PositionOf(menu, "a5quick"), 4);
    // Starts before the pointer moves, so that the stamps show what the move changed in the order.
    ExaminationClock clock(level);
    ASSERT_TRUE(driver.MovePointer(CentreOf(menu, 4)));
    bool opened = WaitFor([&] { return CascadeDriver::Level(2) && CascadeDriver::Level(2)->done; }, SettleTimeoutMs);
    ASSERT_TRUE(opened) << "the submenu under the pointer did not open; entry 4 examined "
                        << int(CascadeDriver::RecordAt(menu, 4)->examined) << ", submenu " << GetSubMenu(menu, 4)
                        << ", highlighted " << HighlightedMenuItem(menu) << Diagnose(level, 4);
    EXPECT_EQ(GetSubMenu(menu, 4), CascadeDriver::Level(2)->menu);
    EXPECT_EQ(CascadeDriver::EntryNames(CascadeDriver::Level(2)->menu), (std::vector<std::string>{ "sub" }));
    // Level 2 ends its own busy cursor once its second pass is over; level 1,
    // still reading its slow folders, keeps its own. The count is read before
    // the entries: an entry once examined stays so.
    ASSERT_TRUE(driver.WaitForExamined(2));
    // The result is ignored on purpose: the count is read next and checked below, where the
    // message can also tell how many entries were still open.
    WaitFor([] { return BusyCursorCount <= 1; }, SettleTimeoutMs);
    int busy = BusyCursorCount;
    int unexamined = UnexaminedEntries(level);
    ASSERT_GT(unexamined, 0) << "level 1's second pass was over before level 2's: its slow folders are too fast";
    EXPECT_EQ(busy, 1) << "with " << unexamined << " entries of level 1 still to examine";
    ASSERT_TRUE(driver.WaitForExamined(1, 3 * SettleTimeoutMs));
    ASSERT_TRUE(WaitFor([&] { return clock.At(5) != 0; }, SettleTimeoutMs));
    int examinedLater = 0;
    // Position 0 is left out, since the pass starts there before the pointer arrives. Two of the
    // remaining three must come after a5quick; one may have been under way when the pointer
    // reached the entry.
    for (int p = 1; p < 4; ++p)
        examinedLater += clock.At(p) > clock.At(4) ? 1 : 0;
    EXPECT_GE(examinedLater, 2) << "the entry under the pointer was not taken out of turn: examined at "
                                << clock.At(4) << ", the slow ones at " << clock.At(1) << ", " << clock.At(2) << ", "
                                << clock.At(3);
    EXPECT_TRUE(WaitFor([] { return BusyCursorCount == 0; }, SettleTimeoutMs)) << "busy count " << BusyCursorCount;
}

// The threads started as population workers, and their reads of the pointer.
constexpr int MarkedWorkerRoom = 64;
// Thread ids of the marked workers. Each worker writes its own slot, so no lock is needed.
std::atomic<DWORD> MarkedWorkers[MarkedWorkerRoom];
// Goes on rising past the room in the array, so it tells how many workers ran, but readers must
// clamp it before using it as a bound.
std::atomic<int> MarkedWorkerCount{ 0 };
std::atomic<int> WorkerPointerReads{ 0 };
// The starter that was installed before MarkingStarter, which calls it to do the real work.
WorkerThreadStarter UnmarkedStarter;
using GetCursorPosFunction = BOOL(WINAPI*)(POINT*);
std::atomic<GetCursorPosFunction> RealGetCursorPos{ nullptr };

// A slot may still be empty although the count includes it, because the count rises first. That
// does no harm: a thread looks for its own id, which it stored before running its routine.
bool OnMarkedWorker()
{
    DWORD self = GetCurrentThreadId();
    int count = std::min(MarkedWorkerCount.load(), MarkedWorkerRoom);
    for (int k = 0; k < count; ++k)
        if (MarkedWorkers[k] == self)
            return true;
    return false;
}

// Stands in for GetCursorPos and passes every call on, so the pointer works as before; calls from
// the menu thread or the test are not counted.
BOOL WINAPI CountingGetCursorPos(POINT* point)
{
    if (OnMarkedWorker())
        ++WorkerPointerReads;
    return RealGetCursorPos.load()(point);
}

// A thread start carries one pointer, so the original routine and its parameter travel together in
// this block on the heap.
struct MarkedStart {
    LPTHREAD_START_ROUTINE routine;
    void* parameter;
};

DWORD WINAPI MarkedWorker(void* parameter)
{
    // Copied and freed before the routine runs, so the block does not live as long as the worker.
    // The id is stored before the routine too, so that even its first pointer read is counted.
    MarkedStart start = *static_cast<MarkedStart*>(parameter);
    delete static_cast<MarkedStart*>(parameter);
    int slot = MarkedWorkerCount++;
    if (slot < MarkedWorkerRoom)
        MarkedWorkers[slot] = GetCurrentThreadId();
    return start.routine(start.parameter);
}

HANDLE MarkingStarter(LPTHREAD_START_ROUTINE routine, void* parameter)
{
    auto* start = new MarkedStart{ routine, parameter };
    HANDLE thread = UnmarkedStarter(MarkedWorker, start);
    // The new thread normally frees the block; if none was started, it is still ours to free.
    if (!thread)
        delete start;
    return thread;
}

// The pass learns of the pointer's moves from the menu thread. Under Wine a
// thread's first read of the pointer opens its own connection to the X
// server, which cost a pass that read it on its worker 11 to 18 ms.
TEST_F(CascadePopulation, TheSecondPassFollowsThePointerWithoutReadingItOnItsWorker)
{
    ImportPatch pointer("user32.dll", "GetCursorPos", reinterpret_cast<void*>(CountingGetCursorPos));
    ASSERT_TRUE(pointer.Installed());
    RealGetCursorPos = reinterpret_cast<GetCursorPosFunction>(pointer.Original());
    MarkedWorkerCount = 0;
    WorkerPointerReads = 0;
    // Must be saved before the next line replaces it; the other way round, MarkingStarter would
    // call itself without end.
    UnmarkedStarter = StartWorkerThread;
    StartWorkerThread = MarkingStarter;
    SettingsChange slowly(SlowlyExamined);
    ASSERT_TRUE(driver.OpenCascade(root + "\\examine"));
    MenuLevel* level = CascadeDriver::Level(1);
    HMENU menu = level->menu;
    ASSERT_EQ(CascadeDriver::PositionOf(menu, "a5quick"), 4);
    ASSERT_TRUE(driver.MovePointer(CentreOf(menu, 4)));
    bool opened = WaitFor([&] { return CascadeDriver::Level(2) && CascadeDriver::Level(2)->done; }, SettleTimeoutMs);
    ASSERT_TRUE(opened) << "the submenu under the pointer did not open" << Diagnose(level, 4);
    // With entries still open, the submenu under the pointer cannot be explained by the pass
    // having simply reached the end.
    ASSERT_GT(UnexaminedEntries(level), 0) << "the pass was over before it came to the entry under the pointer";
    ASSERT_TRUE(driver.WaitForExamined(2));
    ASSERT_TRUE(driver.WaitForExamined(1, 3 * SettleTimeoutMs));
    // Levels 1 and 2 each need a worker. Without this check, a count of zero reads could just mean
    // that no worker was marked.
    EXPECT_GE(MarkedWorkerCount, 2) << "the population workers were not marked";
    EXPECT_EQ(WorkerPointerReads, 0) << "a population worker read the pointer itself";
    ASSERT_TRUE(driver.CloseMenu());
}

TEST_F(CascadePopulation, MovingToAnotherEntryCutsThePopulationShort)
{
    SettingsChange noParent([](SettingsRecord& s) { s.IncludeParent = 0; });
    ASSERT_TRUE(driver.OpenCascade(root));
    MenuLevel* levelOne = CascadeDriver::Level(1);
    int slowfill = CascadeDriver::PositionOf(levelOne->menu, "slowfill");
    int empty = CascadeDriver::PositionOf(levelOne->menu, "empty");
    ASSERT_TRUE(driver.WaitForExamined(1));
    ASSERT_TRUE(driver.Highlight(1, slowfill));
    // Taken before the population starts, because the test must look into the popup after the
    // level that filled it is gone.
    HMENU popup = GetSubMenu(levelOne->menu, slowfill);
    int levelsBefore = LiveLevels;
    ASSERT_TRUE(SendKeyPress(VK_RIGHT));
    // The new level shows that the population has begun; moving the pointer earlier would cancel
    // the highlight and not the fill.
    ASSERT_TRUE(WaitFor([&] { return LiveLevels > levelsBefore; }, SettleTimeoutMs)) << "no population started";
    EXPECT_EQ(BusyCursorCount, 1) << "the busy cursor was not raised for the population";
    DWORD started = GetTickCount();
    ASSERT_TRUE(CascadeDriver::HoldPointerUntil(CentreOf(levelOne->menu, empty),
                                                [&] { return LiveLevels == levelsBefore; }))
        << "the cut-short level was not freed by its worker";
    EXPECT_LT(GetTickCount() - started, 2000u) << "the population was not cut short";
    EXPECT_EQ(CascadeDriver::Level(2), nullptr) << "a cut-short level was published";
    EXPECT_TRUE(WaitFor([&] { return GetMenuItemCount(popup) == 0; }, SettleTimeoutMs))
        << "the popup kept " << GetMenuItemCount(popup) << " entries of the cut-short level";
    EXPECT_TRUE(WaitFor([] { return BusyCursorCount == 0; }, SettleTimeoutMs)) << "busy count " << BusyCursorCount;
}

// A button injected while the menu's thread holds the X pointer grab is undone
// by the next X event that thread reads, so the supervision is driven here on
// a thread of the test, which sees the button as injected.
TEST_F(CascadePopulation, AButtonGoingDownCutsThePopulationShort)
{
    driver.Stop();
    MenuLevel* level = LevelOfFixture("slowfill");
    ASSERT_NE(level, nullptr);
    // Kept in a variable because the level is freed by its worker after the cut, while the popup
    // remains for the test to inspect and destroy.
    HMENU popup = level->menu;

    POINT at = {};
    GetCursorPos(&at);
    ASSERT_TRUE(SendButton(MOUSEEVENTF_RIGHTDOWN, at));
    // Injected input arrives with a delay. Populating before the button reads as down would let
    // the fill run on without interruption.
    ASSERT_TRUE(WaitFor([] { return (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0; }, 2000));
    DWORD started = GetTickCount();
    bool published = PopulateLevel(level);
    DWORD waited = GetTickCount() - started;
    // Released before any check, so that a failed expectation does not leave the button down for
    // later tests.
    SendButton(MOUSEEVENTF_RIGHTUP, at);

    EXPECT_FALSE(published) << "the population ran to its end with the button down";
    EXPECT_LT(waited, 1000u);
    EXPECT_EQ(GetMenuItemCount(popup), 0) << "entries of a cut-short level reached the menu";
    EXPECT_TRUE(WaitFor([] { return LiveLevels == 0; }, SettleTimeoutMs)) << "the worker did not free its level";
    DestroyMenu(popup);
}

// The menu thread measures the shown names while the worker looks up their
// icons: the level comes back with the width of every listed entry it shows
// kept (the separator and the parent entry, added afterwards, are measured
// on request), each the width the owner window answers the menu's size
// request with when nothing was kept.
TEST_F(CascadePopulation, TheShownEntriesAreMeasuredDuringTheWaitAsTheSizeRequestsMeasureThem)
{
    driver.Stop();
    MenuLevel* level = LevelOfFixture("columns45");
    ASSERT_NE(level, nullptr);
    HMENU popup = level->menu;
    ASSERT_TRUE(PopulateLevel(level));

    // Counts the folders alone; the separator and the parent entry come after these 45 positions.
    int listed = level->sortedCount;
    ASSERT_EQ(listed, 45);
    std::vector<UINT> kept;
    for (int position = 0; position < listed; ++position)
        kept.push_back(level->items[level->entries[position]].measuredWidth);
    // The request names its record by level number and index, so the level has to stand in the
    // table, and the menu has to count as ours, before MeasureEntry is called.
    LevelTable[1] = level;
    OwnMenuActive = true;
    for (int position = 0; position < listed; ++position) {
        UINT32 index = UINT32(level->entries[position]);
        MenuItem& record = level->items[index];
        EXPECT_NE(kept[position], 0u) << record.name << " was not measured during the wait";
        // Clears the kept width, so the request must measure afresh and not hand back the number
        // it is compared with.
        record.measuredWidth = 0;
        MEASUREITEMSTRUCT request = {};
        request.CtlType = ODT_MENU;
        request.itemID = FirstCommandId;
        request.itemData = MakeItemCommandId(1, index);
        EXPECT_TRUE(MeasureEntry(&request));
        EXPECT_EQ(request.itemWidth, kept[position]) << record.name;
    }
    // Taken out of the table before the worker is told to stop, so the table never points to a
    // freed level.
    LevelTable[1] = nullptr;
    OwnMenuActive = false;
    // The published level still has a worker in its second pass; abort makes it stop and free the
    // level, which the wait below confirms.
    level->abort = 1;
    EXPECT_TRUE(WaitFor([] { return LiveLevels == 0; }, SettleTimeoutMs)) << "the worker did not free its level";
    DestroyMenu(popup);
}

// Fails as CreateThread would: a null handle, with the reason in the last error.
HANDLE FailingThreadStart(LPTHREAD_START_ROUTINE, void*)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST_F(CascadePopulation, AWorkerThatCannotStartLeavesNothingBehind)
{
    ASSERT_TRUE(driver.OpenHostMenu(root + "\\columns40"));
    int levelsBefore = LiveLevels;
    // Replaced after the host's menu is open, so the failure hits the population that the Right
    // key starts.
    StartWorkerThread = FailingThreadStart;
    ASSERT_TRUE(driver.host.HighlightEntry("Treelace"));
    DWORD started = GetTickCount();
    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT));
    EXPECT_LT(GetTickCount() - started, 2000u) << "the menu thread waited for a worker that never started";
    EXPECT_EQ(LiveLevels, levelsBefore) << "the level was not freed";
    EXPECT_EQ(BusyCursorCount, 0) << "the busy cursor count is unbalanced";
    EXPECT_EQ(CascadeDriver::Level(1), nullptr);
    EXPECT_EQ(GetMenuItemCount(TreelacePopup), 0);
}

TEST_F(CascadePopulation, AFailedRefillTakesTheDeeperLevelsAlong)
{
    // Taken before the cascade opens, so the final check demands that all three levels are freed,
    // not just the one being refilled.
    int levelsBefore = LiveLevels;
    ASSERT_TRUE(driver.OpenCascadeDown(root + "\\refill", { "a", "b" }));
    // out to another entry of the host's menu and back: the levels stay
    // published, their popups hidden
    for (int closed = 0; closed < 3; ++closed)
        ASSERT_TRUE(driver.host.PressKey(VK_LEFT));
    ASSERT_TRUE(driver.host.HighlightEntry("Cut"));
    ASSERT_TRUE(driver.host.HighlightEntry("Treelace"));
    // Level 3 must still be published and the highlight back on the Treelace entry; otherwise the
    // next Right key would not refill level 1 with deeper levels still hanging from it.
    ASSERT_NE(CascadeDriver::Level(3), nullptr);
    ASSERT_EQ(CurrentItemId, 0u) << "the highlight is not back on the Treelace entry";
    StartWorkerThread = FailingThreadStart;
    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT));
    for (UINT32 k = 1; k <= 3; ++k)
        EXPECT_EQ(CascadeDriver::Level(k), nullptr) << "level " << k << " outlived the failed refill of level 1";
    EXPECT_EQ(GetMenuItemCount(TreelacePopup), 0);
    EXPECT_TRUE(WaitFor([&] { return LiveLevels == levelsBefore; }, SettleTimeoutMs))
        << LiveLevels - levelsBefore << " levels were not freed";
    EXPECT_TRUE(WaitFor([] { return BusyCursorCount == 0; }, SettleTimeoutMs)) << "busy count " << BusyCursorCount;
}

TEST_F(CascadePopulation, AWorkerOutOfMemoryEndsTheWaitAndFreesItsLevel)
{
    AllocationCounter allocations;
    ASSERT_TRUE(allocations.Registered());
    ASSERT_TRUE(driver.OpenHostMenu(root + "\\columns40"));
    int levelsBefore = LiveLevels;
    // Refused by exact size, 64 records, and set after the host's menu is open, so that the
    // refusal is aimed at the worker's array and not at the menu's setup.
    allocations.RefuseSize(64 * sizeof(MenuItem));   // the first record array
    ASSERT_TRUE(driver.host.HighlightEntry("Treelace"));
    DWORD started = GetTickCount();
    // The key gets the long limit so that a slow reaction still returns and is measured; the 2000
    // ms check below then reports it.
    ASSERT_TRUE(driver.host.PressKey(VK_RIGHT, SettleTimeoutMs));
    DWORD waited = GetTickCount() - started;
    allocations.RefuseSize(0);
    // If the array's first size ever changes, nothing is refused, and this check says so.
    EXPECT_GE(allocations.Refusals(), 1) << "the record array was never asked for";
    EXPECT_LT(waited, 2000u) << "the menu thread waited on for a worker that had failed";
    EXPECT_EQ(CascadeDriver::Level(1), nullptr) << "a level without records was published";
    EXPECT_EQ(GetMenuItemCount(TreelacePopup), 0);
    EXPECT_TRUE(WaitFor([&] { return LiveLevels == levelsBefore; }, SettleTimeoutMs)) << "the failed level was not freed";
    EXPECT_TRUE(WaitFor([] { return BusyCursorCount == 0; }, SettleTimeoutMs)) << "busy count " << BusyCursorCount;
}

TEST_F(CascadePopulation, NoLevelPastTheTable)
{
    ASSERT_TRUE(driver.OpenCascade(root + "\\examine"));
    // the deepest level the table holds, standing in for a cascade 127 levels deep
    MenuItem record = {};
    record.target = IdListCopy(CascadeDriver::Level(1)->folder);
    record.flags = SFGAO_FOLDER | HasSubmenu;
    // Lives on the stack, so it must never reach code that frees levels; the table holds it just
    // for the duration of each call.
    MenuLevel deepest = {};
    deepest.levelNumber = LevelCount - 1;
    deepest.items = &record;
    deepest.itemCount = 1;
    deepest.done = 1;
    HMENU popup = CreatePopupMenu();
    int levelsBefore = LiveLevels;

    struct Call { UINT32 current; const char* what; };
    // An entry of level 127 would open level 128, one past the last slot. The second number lies
    // far outside the table, so even looking up the current level must be refused.
    for (Call call : { Call{ MakeItemCommandId(LevelCount - 1, 0), "an entry of level 127" },
                       Call{ MakeItemCommandId(0x4000, 0), "a level number far past the table" } }) {
        LevelTable[LevelCount - 1] = &deepest;
        UINT32 saved = CurrentItemId;
        CurrentItemId = call.current;
        // SendMessage returns after the owner window has handled the message, so the checks below
        // see the finished result. The popup is a spare one that belongs to no level.
        LRESULT answer = SendMessageA(MenuOwnerWindow, WM_INITMENUPOPUP, WPARAM(popup), 0);
        CurrentItemId = saved;
        EXPECT_EQ(answer, 0) << call.what;
        EXPECT_EQ(LiveLevels, levelsBefore) << call.what << ": a level was made";
        EXPECT_EQ(LevelTable[LevelCount - 1], &deepest) << call.what;
        // Cleared in each round, before deepest goes out of scope and before the fixture closes
        // the menu and walks away from its levels.
        LevelTable[LevelCount - 1] = nullptr;
    }
    DestroyMenu(popup);
    FreeShellBlock(record.target);
}

} // namespace
