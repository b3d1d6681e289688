// Resource identifiers of the cascade's resources, shared by menus.rc, the
// code and the tests.
#pragma once

// "N more...": the entry after the last shown child of a popup that shows
// fewer children than its folder has.
#define MoreEntriesString 3000
