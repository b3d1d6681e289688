// The menu model as the cascade leaves it, built by hand for tests of the
// item commands as internal operations: levels in LevelTable whose records
// describe real items, and stand-in windows for the menus on screen.
#pragma once

#include "menus/menu_model.h"

#include <windows.h>
#include <shlobj.h>
#include <memory>
#include <string>
#include <vector>

// The one-identifier list of the desktop's child whose in-folder parsing name
// is `name`, or null; free with FreeShellBlock.
LPITEMIDLIST DesktopChildList(const std::string& name);
// Fills `record` as a population worker does for the absolute `list`.
bool DescribeList(LPCITEMIDLIST list, MenuItem& record);
// The desktop's file-system folder.
std::string DesktopDirectory();
// Writes a file named `name` on the desktop and returns its path.
std::string PlaceOnDesktop(const std::string& name);
// Settings as they start, except that files with these extensions are listed.
void ListFilesWith(const char* extensions);

class ModelFixture {
public:
    ModelFixture();    // empty table with RootLevel in entry 0
    ~ModelFixture();   // frees every record and clears the table
    ModelFixture(const ModelFixture&) = delete;
    ModelFixture& operator=(const ModelFixture&) = delete;

    // Publishes level `number` with one record per list (a record stays
    // empty for a null list); the lists are copied.
    MenuLevel& AddLevel(UINT32 number, const std::vector<LPCITEMIDLIST>& lists);
    // The same from file-system paths.
    MenuLevel& AddLevel(UINT32 number, const std::vector<std::string>& paths);
    // A visible, topmost stand-in for the menu window of `level` at `rect`.
    HWND ShowMenuWindow(MenuLevel& level, const RECT& rect);

private:
    struct OwnedLevel {
        std::unique_ptr<MenuLevel> level;
        std::unique_ptr<MenuItem[]> items;
    };
    std::vector<OwnedLevel> levels;
    std::vector<HWND> windows;
};
