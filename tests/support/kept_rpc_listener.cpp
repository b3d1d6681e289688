/*
 * Marshals a small object into a stream and holds that stream until destruction. The marshalled
 * data keeps the object referenced, and the destructor undoes the steps in reverse: marshal data,
 * stream, then COM. Create and destroy it on the same thread, as CoInitialize and CoUninitialize
 * are paired per thread.
 */
#include "kept_rpc_listener.h"

namespace {

// The object whose marshalling keeps the listener: it only counts references.
class KeptObject : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        *object = iid == IID_IUnknown ? static_cast<IUnknown*>(this) : nullptr;
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG left = InterlockedDecrement(&references);
        if (!left)
            delete this;
        return ULONG(left);
    }

private:
    LONG references = 1;
};

} // namespace

KeptRpcListener::KeptRpcListener()
{
    // S_FALSE, for a thread already initialised, is a success as well and needs its own
    // CoUninitialize.
    initialised = SUCCEEDED(CoInitialize(nullptr));
    if (!initialised)
        return;
    KeptObject* object = new KeptObject;
    if (FAILED(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, object, &stream)))
        stream = nullptr;
    // Gives up the creator's reference. After a successful marshal the stream's data holds
    // another; after a failed one this deletes the object.
    object->Release();
}

KeptRpcListener::~KeptRpcListener()
{
    if (stream) {
        // CoReleaseMarshalData reads from the stream's current position, so the stream is set to
        // its start.
        LARGE_INTEGER start = {};
        stream->Seek(start, STREAM_SEEK_SET, nullptr);
        CoReleaseMarshalData(stream);
        stream->Release();
    }
    if (initialised)
        CoUninitialize();
}
