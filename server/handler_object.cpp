/*
 * Keeps the handler alive for its callers: both interfaces share one reference count, and the last
 * Release deletes the object, whose destructor calls HandlerReleased before it lowers ObjectCount.
 */
#include "handler_object.h"
#include "../base/module_state.h"
#include "../menus/menu_session.h"

ContextMenuHandler::ContextMenuHandler() : refCount(0) { ++ObjectCount; }
ContextMenuHandler::~ContextMenuHandler()
{
    HandlerReleased();
    --ObjectCount;
}

// The identity (IUnknown) is the IShellExtInit pointer, whichever interface is asked.
STDMETHODIMP ContextMenuHandler::QueryInterface(REFIID riid, void** ppv)
{
    *ppv = nullptr;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IShellExtInit))
        *ppv = static_cast<IShellExtInit*>(this);
    else if (IsEqualIID(riid, IID_IContextMenu))
        *ppv = static_cast<IContextMenu*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ContextMenuHandler::AddRef() { return ++refCount; }

STDMETHODIMP_(ULONG) ContextMenuHandler::Release()
{
    // The new count is kept in a local because refCount no longer exists after the delete.
    LONG remaining = --refCount;
    if (remaining == 0)
        delete this;
    return remaining;
}
