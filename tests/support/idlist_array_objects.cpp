/*
 * Builds one-item ID list blocks and offers them through two data objects that differ in who owns
 * the memory. BlockDataObject allocates a new block per successful GetData and leaves freeing it
 * to the receiver. OwnBlockDataObject lends out the same block again and again, counts the media
 * it lends and the releases that come back, and AllGivenBack compares the two once the handler is
 * done.
 */
#include "idlist_array_objects.h"
#include "tests/wine/shell_fixture.h"

#include <shlobj.h>
#include <cstring>

namespace {

UINT IdListArrayFormat()
{
    return RegisterClipboardFormatA(CFSTR_SHELLIDLIST);
}

} // namespace

void PutWord(IdListBlock& bytes, size_t at, uint32_t value)
{
    // Copied as bytes, so `at` need not be aligned; the four bytes from `at` on must already be in
    // the block.
    std::memcpy(&bytes[at], &value, sizeof value);
}

IdListBlock OneItemBlock(const std::string& path)
{
    shell_test::List list = shell_test::AbsoluteList(path);
    UINT size = list ? ILGetSize(list.get()) : 0;
    // A list of 20 bytes makes a block of 14 + 20 = 34. The zero fill also supplies the two bytes
    // at FolderListAt, which are the terminator of the empty folder list.
    IdListBlock bytes(ItemListAt + size, 0);
    PutWord(bytes, CountAt, 1);
    PutWord(bytes, FolderOffsetAt, FolderListAt);
    // When the path did not parse, this offset equals the block's size, 14, and no list stands
    // there.
    PutWord(bytes, ItemOffsetAt, ItemListAt);
    if (size)
        std::memcpy(&bytes[ItemListAt], list.get(), size);
    return bytes;
}

BlockDataObject::BlockDataObject(IdListBlock bytes, HRESULT failure, UINT offsetPastEnd)
    : bytes(std::move(bytes)), failure(failure), offsetPastEnd(offsetPastEnd)
{
}

STDMETHODIMP BlockDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    // Counted before the checks, so refused calls count too.
    ++getDataCalls;
    if (FAILED(failure))
        return failure;
    if (format->cfFormat != IdListArrayFormat() || !(format->tymed & TYMED_HGLOBAL))
        return DV_E_FORMATETC;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    BYTE* block = static_cast<BYTE*>(GlobalLock(memory));
    std::memcpy(block, bytes.data(), bytes.size());
    if (offsetPastEnd) {
        // GlobalSize can report more than was asked for, so the offset starts from the reported
        // size: with 40 reported and offsetPastEnd 2, the item offset becomes 42.
        UINT32 offset = UINT32(GlobalSize(memory) + offsetPastEnd);
        std::memcpy(block + ItemOffsetAt, &offset, sizeof offset);
    }
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    // With no release object, ReleaseStgMedium frees the block itself.
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

OwnBlockDataObject::OwnBlockDataObject(const IdListBlock& bytes, DWORD tymed) : tymed(tymed)
{
    memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (memory && !bytes.empty()) {
        std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
        GlobalUnlock(memory);
    }
}

OwnBlockDataObject::~OwnBlockDataObject()
{
    // The object frees its block itself, so it must outlive the media it handed out.
    GlobalFree(memory);
}

STDMETHODIMP OwnBlockDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (format->cfFormat != IdListArrayFormat() || !(format->tymed & TYMED_HGLOBAL))
        return DV_E_FORMATETC;
    medium->tymed = tymed;
    medium->hGlobal = tymed == TYMED_HGLOBAL ? memory : nullptr;
    medium->pUnkForRelease = &releaser;
    ++mediaHandedOut;
    return S_OK;
}

::testing::AssertionResult OwnBlockDataObject::AllGivenBack(const IdListBlock& original) const
{
    if (references != 1)
        return ::testing::AssertionFailure() << references << " references on the data object";
    // An exact match is wanted: a medium released twice fails just as one never released does.
    if (releaser.releases != mediaHandedOut)
        return ::testing::AssertionFailure() << releaser.releases << " media released of " << mediaHandedOut;
    // This has to come before the comparison below, which takes a lock of its own.
    if (memory && (GlobalFlags(memory) & GMEM_LOCKCOUNT))
        return ::testing::AssertionFailure() << "the block is still locked " << (GlobalFlags(memory) & GMEM_LOCKCOUNT)
                                             << " times";
    if (memory && !original.empty() && std::memcmp(GlobalLock(memory), original.data(), original.size()) != 0) {
        GlobalUnlock(memory);
        return ::testing::AssertionFailure() << "the block was written to";
    }
    if (memory && !original.empty())
        GlobalUnlock(memory);
    return ::testing::AssertionSuccess();
}
