/*
 * Watches the COM task allocator through a registered spy and keeps a running count of live
 * blocks. The allocator calls the spy around its operations: a successful allocation adds one, and
 * freeing a block that was allocated under the spy takes one off. The spy can also make
 * allocations of one chosen size fail. Its counters are atomics shared by the process, since
 * allocations come from several threads, and AllocationCounter just registers the spy and reads
 * them.
 */
#include "malloc_spy.h"

#include <atomic>

namespace {

std::atomic<LONG> LiveBlocks;
std::atomic<SIZE_T> RefusedSize;
std::atomic<LONG> RefusedCount;

// The spy sees every Alloc and Free of the task allocator; fSpyed tells
// whether a freed block was allocated while the spy was registered.
class Spy final : public IMallocSpy {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
            *ppv = static_cast<IMallocSpy*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // The spy is a static object, so references do not govern its life and the counts are fixed.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP_(SIZE_T) PreAlloc(SIZE_T request) override
    {
        // Zero means that no size is armed, so a request for zero bytes is not refused.
        if (RefusedSize && request == RefusedSize) {
            ++RefusedCount;
            return 0;
        }
        return request;
    }
    STDMETHODIMP_(void*) PostAlloc(void* actual) override
    {
        // A refused or failed allocation arrives here as null and is not counted.
        if (actual)
            ++LiveBlocks;
        return actual;
    }
    STDMETHODIMP_(void*) PreFree(void* request, BOOL spyed) override
    {
        // Blocks from before the registration come with `spyed` false; taking them off would push
        // the count below zero.
        if (request && spyed)
            --LiveBlocks;
        return request;
    }
    STDMETHODIMP_(void) PostFree(BOOL) override {}
    // A resized block is still one block, so the count stays, and the armed size is not looked at
    // here.
    STDMETHODIMP_(SIZE_T) PreRealloc(void* request, SIZE_T size, void** newRequest, BOOL) override
    {
        *newRequest = request;
        return size;
    }
    STDMETHODIMP_(void*) PostRealloc(void* actual, BOOL) override { return actual; }
    STDMETHODIMP_(void*) PreGetSize(void* request, BOOL) override { return request; }
    STDMETHODIMP_(SIZE_T) PostGetSize(SIZE_T actual, BOOL) override { return actual; }
    STDMETHODIMP_(void*) PreDidAlloc(void* request, BOOL) override { return request; }
    STDMETHODIMP_(int) PostDidAlloc(void*, BOOL, int actual) override { return actual; }
    STDMETHODIMP_(void) PreHeapMinimize() override {}
    STDMETHODIMP_(void) PostHeapMinimize() override {}
};

// Static, because COM puts off a revocation while blocks allocated under the spy are live, and
// goes on calling it until they are freed.
Spy TheSpy;

} // namespace

AllocationCounter::AllocationCounter()
{
    // Cleared before registering, so that a block another thread allocates right afterwards is not
    // lost from the count.
    LiveBlocks = 0;
    // Fails if a spy is registered already; the destructor then leaves that one in place.
    registered = CoRegisterMallocSpy(&TheSpy) == S_OK;
}

AllocationCounter::~AllocationCounter()
{
    if (registered)
        CoRevokeMallocSpy();
}

LONG AllocationCounter::Live() const { return LiveBlocks; }

void AllocationCounter::RefuseSize(SIZE_T bytes)
{
    // Disarming with 0 keeps the count, so Refusals can still be read afterwards.
    if (bytes)
        RefusedCount = 0;   // counted afresh for every size armed
    RefusedSize = bytes;
}

LONG AllocationCounter::Refusals() const { return RefusedCount; }
