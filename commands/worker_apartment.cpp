/*
 * Enters a single-threaded apartment in the constructor and leaves it in the destructor, so both
 * have to run on the same thread.
 */
#include "worker_apartment.h"
#include "../base/system_function.h"

#include <ole2.h>

namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(LPVOID, DWORD);

// Windows 95 without DCOM lacks CoInitializeEx; CoInitialize makes the same
// single-threaded apartment there, only with OLE 1 DDE still enabled.
HRESULT EnterApartment()
{
    auto coInitializeEx = SystemFunction<CoInitializeExFunction>("ole32.dll", "CoInitializeEx");
    return coInitializeEx ? coInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)
                          : CoInitialize(nullptr);
}

bool ThreadOwnsClipboard()
{
    // OLE's clipboard window belongs to the thread that put the data there, so comparing threads
    // leaves other owners' data alone.
    HWND owner = GetClipboardOwner();
    return owner && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId();
}

} // namespace

WorkerApartment::WorkerApartment(Kind kind) : kind(kind)
{
    HRESULT result = kind == Ole ? OleInitialize(nullptr) : EnterApartment();
    // S_FALSE, for a thread already initialised, counts as success too and needs its matching
    // uninitialise call.
    initialised = SUCCEEDED(result);
}

WorkerApartment::~WorkerApartment()
{
    if (!initialised)
        return;
    if (kind == Ole) {
        // The flush needs OLE still running on this thread, so it comes before OleUninitialize.
        RenderOwnClipboard();
        OleUninitialize();
    } else {
        CoUninitialize();
    }
}

void WorkerApartment::RenderOwnClipboard()
{
    if (initialised && kind == Ole && ThreadOwnsClipboard())
        OleFlushClipboard();
}
