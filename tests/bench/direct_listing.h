// Listing a folder with direct shell calls, outside Treelace: what any lister
// pays. The floor lists every child's name and attributes (following
// shortcuts, whose targets' attributes decide the order), sorts, and looks up
// the icons of the entries a menu shows; the bare listing looks up the icons
// of every child instead and does not sort.
#pragma once

#include <string>

enum class ListingMode { Floor, Bare };

// Time spent in each kind of call, in milliseconds.
struct ListingSplits {
    double enumerate = 0;    // IEnumIDList::Next
    double names = 0;        // GetDisplayNameOf, in-folder names
    double attributes = 0;   // GetAttributesOf
    double shortcuts = 0;    // reading shortcut files and their targets' attributes
    double sort = 0;
    double icons = 0;        // SHGetFileInfoA
    double total = 0;
    int children = 0;
    int iconLookups = 0;
};

// False when the folder cannot be listed.
bool ListFolder(const std::string& path, ListingMode mode, bool followShortcuts, bool includeHidden,
                ListingSplits& splits);
