// Inserting a cascade entry with the text it carries for the system: the one
// place that decides what text an owner-drawn entry has.
#pragma once

#include "menu_model.h"

// Inserts the entry `info` describes (all but its type and text) at
// `position` of `menu` with the type `type`. Where the system keeps a text
// for an owner-drawn entry, the entry also gets `record`'s shown name
// (EntryShownName, wide where the record shows its wide name) as its text; a
// separator gets none.
bool InsertEntryWithText(HMENU menu, UINT position, MENUITEMINFOA info, UINT type, const MenuItem& record);
