/*
 * Backs the list operations with the shell's allocator, so a block taken through this object is
 * given back through ShellAllocator too.
 */
#include "shell_idlist.h"
#include "../base/module_state.h"

namespace {

class ShellMallocAllocator final : public IdListAllocator {
public:
    // Null when ShellAllocator is not set, just as when memory runs out.
    void* Alloc(size_t bytes) override { return ShellAllocator ? ShellAllocator->Alloc(bytes) : nullptr; }
    void Free(void* block) override
    {
        if (block && ShellAllocator)
            ShellAllocator->Free(block);
    }
};

ShellMallocAllocator TheShellAllocator;

} // namespace

IdListAllocator& ShellListAllocator() { return TheShellAllocator; }

void FreeShellBlock(void* block) { TheShellAllocator.Free(block); }
