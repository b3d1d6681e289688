/*
 * Passes each folder call unchanged to the inner folder and returns its result as it is, so a
 * derived test class replaces just the method it cares about. The inner pointer is stored without
 * taking a reference, so the inner folder has to stay alive as long as calls can arrive.
 */
#include "forwarding_folder.h"

STDMETHODIMP ForwardingFolder::QueryInterface(REFIID riid, void** object)
{
    *object = nullptr;
    // Interfaces other than these two come straight from the inner folder. Calls made through such
    // a pointer go past this object and past what a derived class overrides.
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IShellFolder))
        return inner->QueryInterface(riid, object);
    *object = static_cast<IShellFolder*>(this);
    // No AddRef is needed before returning, since the count is a constant and Release never
    // deletes.
    return S_OK;
}

STDMETHODIMP ForwardingFolder::ParseDisplayName(HWND window, IBindCtx* context, LPWSTR name, ULONG* eaten,
                                                LPITEMIDLIST* list, ULONG* attributes)
{
    return inner->ParseDisplayName(window, context, name, eaten, list, attributes);
}

STDMETHODIMP ForwardingFolder::EnumObjects(HWND window, SHCONTF flags, IEnumIDList** children)
{
    return inner->EnumObjects(window, flags, children);
}

STDMETHODIMP ForwardingFolder::BindToObject(LPCITEMIDLIST list, IBindCtx* context, REFIID riid, void** object)
{
    // A child folder comes back as the inner folder made it, not wrapped, so overrides here do not
    // see calls on it.
    return inner->BindToObject(list, context, riid, object);
}

STDMETHODIMP ForwardingFolder::BindToStorage(LPCITEMIDLIST list, IBindCtx* context, REFIID riid, void** object)
{
    return inner->BindToStorage(list, context, riid, object);
}

STDMETHODIMP ForwardingFolder::CompareIDs(LPARAM how, LPCITEMIDLIST first, LPCITEMIDLIST second)
{
    return inner->CompareIDs(how, first, second);
}

STDMETHODIMP ForwardingFolder::CreateViewObject(HWND window, REFIID riid, void** object)
{
    return inner->CreateViewObject(window, riid, object);
}

STDMETHODIMP ForwardingFolder::GetAttributesOf(UINT count, LPCITEMIDLIST* lists, SFGAOF* attributes)
{
    return inner->GetAttributesOf(count, lists, attributes);
}

STDMETHODIMP ForwardingFolder::GetUIObjectOf(HWND window, UINT count, LPCITEMIDLIST* lists, REFIID riid,
                                             UINT* reserved, void** object)
{
    return inner->GetUIObjectOf(window, count, lists, riid, reserved, object);
}

STDMETHODIMP ForwardingFolder::GetDisplayNameOf(LPCITEMIDLIST list, SHGDNF kind, STRRET* name)
{
    return inner->GetDisplayNameOf(list, kind, name);
}

STDMETHODIMP ForwardingFolder::SetNameOf(HWND window, LPCITEMIDLIST list, LPCOLESTR name, SHGDNF kind,
                                         LPITEMIDLIST* out)
{
    return inner->SetNameOf(window, list, name, kind, out);
}
