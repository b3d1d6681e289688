/*
 * Hands COM the library's objects in two steps: DllGetClassObject makes a factory for the one
 * class id it accepts, and the factory's CreateInstance makes a handler. Both go through
 * NewObjectInterface, so the caller ends up holding the only reference. Live factories and server
 * locks are added up in the same ObjectCount.
 */
#include "handler_object.h"
#include "../base/class_ids.h"
#include "../base/module_state.h"

#include <new>

namespace {

// A new object's interface `riid` in *ppv. The temporary reference makes a
// refused interface destroy the object again.
template <class Object>
HRESULT NewObjectInterface(REFIID riid, void** ppv)
{
    Object* object = new (std::nothrow) Object;
    if (!object)
        return E_OUTOFMEMORY;
    // From 0 the count goes to 1 here, to 2 when QueryInterface succeeds and back to 1 for the
    // caller; after a refusal Release takes it from 1 to 0.
    object->AddRef();
    HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

} // namespace

HandlerClassFactory::HandlerClassFactory() : refCount(0) { ++ObjectCount; }
HandlerClassFactory::~HandlerClassFactory() { --ObjectCount; }

STDMETHODIMP HandlerClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory))
        return E_NOINTERFACE;
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) HandlerClassFactory::AddRef() { return ++refCount; }

STDMETHODIMP_(ULONG) HandlerClassFactory::Release()
{
    LONG remaining = --refCount;
    if (remaining == 0)
        delete this;
    return remaining;
}

STDMETHODIMP HandlerClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    // The handler keeps no outer object to delegate to.
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return NewObjectInterface<ContextMenuHandler>(riid, ppv);
}

STDMETHODIMP HandlerClassFactory::LockServer(BOOL lock)
{
    if (lock)
        ++ObjectCount;
    else
        --ObjectCount;
    return S_OK;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv)
{
    *ppv = nullptr;
    if (!IsEqualCLSID(rclsid, CLSID_TreelaceHandler))
        return E_FAIL;
    return NewObjectInterface<HandlerClassFactory>(riid, ppv);
}
