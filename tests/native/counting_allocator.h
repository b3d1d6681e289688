// A malloc-backed allocator for identifier-list tests that counts live blocks.
#pragma once

#include "shell/idlist.h"
#include <cstdlib>
#include <set>

// Keeps each malloc block in `live` until it is freed, so a test can count what is outstanding.
// Setting `failNext` makes just the next Alloc return null. Blocks still live are freed on
// destruction.
class CountingAllocator final : public IdListAllocator {
public:
    void* Alloc(size_t bytes) override
    {
        if (failNext) {
            failNext = false;
            return nullptr;
        }
        // malloc(0) may return null, which would look like a failure.
        void* block = std::malloc(bytes ? bytes : 1);
        live.insert(block);
        return block;
    }
    void Free(void* block) override
    {
        if (!block)
            return;
        live.erase(block);
        std::free(block);
    }
    ~CountingAllocator()
    {
        for (void* block : live)
            std::free(block);
    }

    std::set<void*> live;
    bool failNext = false;
};
