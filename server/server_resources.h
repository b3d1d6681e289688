// Resource identifiers of the library's own resources, shared by Treelace.rc,
// the code and the tests.
#pragma once

// The Treelace entry's bitmaps, one per shell family.
#define EntryBitmap9x 101
#define EntryBitmapNT 102
