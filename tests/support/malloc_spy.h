// Counts the blocks of the COM task allocator (the shell allocator) that are
// allocated and not yet freed while the spy is registered.
#pragma once

#include <windows.h>
#include <objidl.h>

class AllocationCounter {
public:
    AllocationCounter();    // registers the spy
    ~AllocationCounter();   // revokes it
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // Blocks allocated through the allocator since registration and not freed.
    LONG Live() const;
    bool Registered() const { return registered; }

    // While `bytes` is not 0, allocations of exactly that size fail (a spy
    // that answers 0 from PreAlloc fails the allocation); Refusals counts them
    // since that size was armed.
    void RefuseSize(SIZE_T bytes);
    LONG Refusals() const;

private:
    bool registered = false;
};
