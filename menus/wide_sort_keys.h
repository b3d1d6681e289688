// The names a file-system level is sorted by on NT: the text each entry
// shows, as wide text, so that names differing only in characters the ANSI
// code page lacks still sort apart and by the same rule.
#pragma once

#include "menu_model.h"

// One record's shown name as wide text; an ANSI name is converted into the
// object itself.
class ShownWideName {
public:
    explicit ShownWideName(const MenuItem& record);
    ShownWideName(const ShownWideName&) = delete;
    ShownWideName& operator=(const ShownWideName&) = delete;
    const char16_t* Units() const { return reinterpret_cast<const char16_t*>(text); }

private:
    const WCHAR* text;
    WCHAR converted[ItemNameSize];
};

// The shown wide names of a level's first `count` records for the length of
// one sort: the records' wide names where they have them, the others
// converted into one block of the shell allocator.
class WideSortKeys {
public:
    WideSortKeys() = default;
    ~WideSortKeys();
    WideSortKeys(const WideSortKeys&) = delete;
    WideSortKeys& operator=(const WideSortKeys&) = delete;

    // False when there is no memory for the keys.
    bool Build(const MenuItem* items, UINT32 count);
    const char16_t* Of(INT32 index) const { return keys[index]; }

private:
    const char16_t** keys = nullptr;
    char16_t* converted = nullptr;
};
