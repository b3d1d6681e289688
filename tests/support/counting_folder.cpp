/*
 * Wraps a shell folder in a COM object that counts four kinds of call and then forwards them,
 * while the other folder methods are forwarded uncounted. CountingFolder makes the outer wrapper,
 * and BindToObject calls it again for each child folder, so a whole tree walked from one wrapper
 * adds to the same FolderCallCounts. Each wrapper holds one reference on its real folder and gives
 * it back when its own count reaches zero.
 */
#include "counting_folder.h"

namespace {

class Counting final : public IShellFolder {
public:
    Counting(IShellFolder* real, FolderCallCounts& counts) : real(real), counts(counts) { real->AddRef(); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // Other interfaces are refused instead of being fetched from the real folder, because
        // calls made through such a pointer would not be counted.
        if (iid != IID_IUnknown && iid != IID_IShellFolder)
            return E_NOINTERFACE;
        *object = static_cast<IShellFolder*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local, since the member is gone once the object has deleted
        // itself.
        LONG left = InterlockedDecrement(&references);
        if (left == 0) {
            real->Release();
            delete this;
        }
        return ULONG(left);
    }

    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND owner, LPBC context, LPOLESTR name, ULONG* eaten,
                                               LPITEMIDLIST* list, ULONG* attributes) override
    {
        return real->ParseDisplayName(owner, context, name, eaten, list, attributes);
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** children) override
    {
        ++counts.enumerations;
        return real->EnumObjects(owner, flags, children);
    }
    HRESULT STDMETHODCALLTYPE BindToObject(LPCITEMIDLIST list, LPBC context, REFIID iid, void** object) override
    {
        ++counts.binds;
        HRESULT result = real->BindToObject(list, context, iid, object);
        // Only a successful bind to IShellFolder is wrapped; an object bound as another interface
        // is handed out as the real folder returned it.
        if (SUCCEEDED(result) && *object && iid == IID_IShellFolder) {
            IShellFolder* bound = static_cast<IShellFolder*>(*object);
            *object = CountingFolder(bound, counts);
            // The wrapper took its own reference, so the one BindToObject returned is dropped
            // here. A child folder that arrives with one reference goes to two and back to one,
            // then held by the wrapper alone.
            bound->Release();
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(LPCITEMIDLIST list, LPBC context, REFIID iid, void** object) override
    {
        return real->BindToStorage(list, context, iid, object);
    }
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM how, LPCITEMIDLIST first, LPCITEMIDLIST second) override
    {
        return real->CompareIDs(how, first, second);
    }
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND owner, REFIID iid, void** object) override
    {
        return real->CreateViewObject(owner, iid, object);
    }
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT count, LPCITEMIDLIST* lists, SFGAOF* attributes) override
    {
        // Calls are counted, not items: asking for the attributes of five lists at once adds one.
        ++counts.attributes;
        return real->GetAttributesOf(count, lists, attributes);
    }
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* lists, REFIID iid, UINT* reserved,
                                            void** object) override
    {
        return real->GetUIObjectOf(owner, count, lists, iid, reserved, object);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(LPCITEMIDLIST list, SHGDNF kind, STRRET* name) override
    {
        ++counts.names;
        return real->GetDisplayNameOf(list, kind, name);
    }
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND owner, LPCITEMIDLIST list, LPCOLESTR name, SHGDNF kind,
                                        LPITEMIDLIST* renamed) override
    {
        return real->SetNameOf(owner, list, name, kind, renamed);
    }

private:
    ~Counting() = default;

    IShellFolder* real;
    FolderCallCounts& counts;
    // Starts at one, the reference the creator owns and must release.
    LONG references = 1;
};

} // namespace

IShellFolder* CountingFolder(IShellFolder* real, FolderCallCounts& counts)
{
    return real ? new Counting(real, counts) : nullptr;
}
