#include "cida_reader.h"

#include <cstdint>
#include <cstring>

namespace {

uint32_t ReadWord32(const unsigned char* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A list must end inside the block, and its total size must fit the 16-bit
// size the identifier-list operations work with.
bool ListFits(const unsigned char* block, size_t blockSize, size_t offset)
{
    constexpr size_t SizeField = 2;
    constexpr size_t LargestList = 0xFFFF;
    size_t at = offset;
    for (;;) {
        if (at > blockSize || blockSize - at < SizeField)
            return false;
        size_t cb = block[at] | (block[at + 1] << 8);
        if (cb == 0)
            return at + SizeField - offset <= LargestList;
        if (cb < SizeField)
            return false;   // an identifier always holds its own size field
        at += cb;
    }
}

} // namespace

bool ReadCida(const void* block, size_t blockSize, CidaLists& lists)
{
    constexpr size_t WordSize = 4;
    if (!block || blockSize < WordSize)
        return false;
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    uint64_t count = ReadWord32(bytes);
    if (count == 0)
        return false;
    uint64_t tableEnd = WordSize + (count + 1) * WordSize;
    if (tableEnd > blockSize)
        return false;
    size_t folder = ReadWord32(bytes + WordSize);
    size_t item = ReadWord32(bytes + 2 * WordSize);
    if (!ListFits(bytes, blockSize, folder) || !ListFits(bytes, blockSize, item))
        return false;
    lists.folderOffset = folder;
    lists.itemOffset = item;
    return true;
}
