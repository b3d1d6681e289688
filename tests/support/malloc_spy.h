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

private:
    bool registered = false;
};
