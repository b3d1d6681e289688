// Reading the "Shell IDList Array" block the shell hands to Initialize: a
// 32-bit count, then count + 1 byte offsets from the block's start; offset 0
// leads to the folder's absolute list, offset 1 to the first selected item's
// list relative to that folder. The block comes from outside the library, so
// nothing in it is trusted.
#pragma once

#include <cstddef>

struct CidaLists {
    size_t folderOffset;
    size_t itemOffset;
};

// True when `block` (blockSize bytes) names at least one item and the offset
// table and both lists lie wholly inside it; `lists` is written only then.
bool ReadCida(const void* block, size_t blockSize, CidaLists& lists);
