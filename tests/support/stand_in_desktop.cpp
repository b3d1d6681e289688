#include "stand_in_desktop.h"

STDMETHODIMP StandInDesktop::BindToObject(LPCITEMIDLIST bound, IBindCtx* context, REFIID riid, void** object)
{
    // The order is a signed short in the low word; 0 means equal.
    HRESULT order = inner->CompareIDs(0, bound, list);
    if (IsEqualIID(riid, IID_IShellFolder) && SUCCEEDED(order) && SHORT(LOWORD(order)) == 0) {
        *object = folder;
        return S_OK;
    }
    return inner->BindToObject(bound, context, riid, object);
}
