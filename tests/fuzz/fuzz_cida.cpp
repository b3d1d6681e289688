// Fuzz target: the check of the "Shell IDList Array" block that Initialize
// reads. Whatever the block holds, an accepted block's two lists lie inside
// it and can be measured and copied; the block sits in a buffer of exactly its
// size, so AddressSanitizer reports any read past it.
#include "shell/cida_reader.h"
#include "shell/idlist.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class HeapAllocator final : public IdListAllocator {
public:
    void* Alloc(size_t bytes) override { return std::malloc(bytes ? bytes : 1); }
    void Free(void* block) override { std::free(block); }
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> block(data, data + size);
    CidaLists lists = { 12345, 67890 };
    if (!ReadCida(block.data(), block.size(), lists)) {
        Check(lists.folderOffset == 12345 && lists.itemOffset == 67890);
        return 0;
    }
    Check(lists.folderOffset < size && lists.itemOffset < size);
    const void* folder = block.data() + lists.folderOffset;
    const void* item = block.data() + lists.itemOffset;
    Check(lists.folderOffset + IdListSize(folder) <= size);
    Check(lists.itemOffset + IdListSize(item) <= size);

    HeapAllocator allocator;
    void* absolute = IdListConcat(allocator, folder, item);
    Check(absolute != nullptr);
    void* last = IdListSplitLast(allocator, absolute);
    allocator.Free(last);
    allocator.Free(absolute);
    return 0;
}
