// "Shell IDList Array" blocks and the two data objects that hand them out,
// made by hand for tests that give the handler blocks the shell never makes.
#pragma once

#include "tests/support/test_data_object.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

using IdListBlock = std::vector<BYTE>;

// Offsets in a one-item block: the count, the folder's and the item's offset
// words, then the folder's list (the desktop's, empty) and the item's list.
constexpr size_t CountAt = 0, FolderOffsetAt = 4, ItemOffsetAt = 8, FolderListAt = 12, ItemListAt = 14;

void PutWord(IdListBlock& bytes, size_t at, uint32_t value);
// The one-item block naming `path` by its absolute list; only the header
// when the path does not parse.
IdListBlock OneItemBlock(const std::string& path);

// Offers a fresh copy of the given bytes on every GetData, or fails GetData
// with `failure`. `offsetPastEnd` puts the item offset that many bytes past
// the block's size as GlobalSize reports it.
class BlockDataObject final : public TestDataObject {
public:
    explicit BlockDataObject(IdListBlock bytes, HRESULT failure = S_OK, UINT offsetPastEnd = 0);
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;

    int getDataCalls = 0;

private:
    IdListBlock bytes;
    HRESULT failure;
    UINT offsetPastEnd;
};

// Hands out a block of its own and keeps it: the medium's release comes back
// here, so the test sees whether the handler released it, unlocked it and
// left its bytes alone.
class OwnBlockDataObject final : public TestDataObject {
public:
    explicit OwnBlockDataObject(const IdListBlock& bytes, DWORD tymed = TYMED_HGLOBAL);
    ~OwnBlockDataObject() override;
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;

    // Everything handed out has come back.
    ::testing::AssertionResult AllGivenBack(const IdListBlock& original) const;
    size_t Size() const { return memory ? GlobalSize(memory) : 0; }

private:
    // The medium's pUnkForRelease: ReleaseStgMedium calls it instead of freeing the block.
    struct Releaser final : IUnknown {
        STDMETHODIMP QueryInterface(REFIID, void** ppv) override
        {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return 1; }
        STDMETHODIMP_(ULONG) Release() override { return ULONG(++releases); }
        int releases = 0;
    };

    HGLOBAL memory = nullptr;
    DWORD tymed;
    int mediaHandedOut = 0;
    Releaser releaser;
};
