#include "worker_apartment.h"

#include <ole2.h>

namespace {

bool ThreadOwnsClipboard()
{
    HWND owner = GetClipboardOwner();
    return owner && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId();
}

} // namespace

WorkerApartment::WorkerApartment(Kind kind) : kind(kind)
{
    HRESULT result = kind == Ole ? OleInitialize(nullptr)
                                 : CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    initialised = SUCCEEDED(result);
}

WorkerApartment::~WorkerApartment()
{
    if (!initialised)
        return;
    if (kind == Ole) {
        if (ThreadOwnsClipboard())
            OleFlushClipboard();
        OleUninitialize();
    } else {
        CoUninitialize();
    }
}
