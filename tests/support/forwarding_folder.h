// A shell folder that hands every call to another one: tests derive from it
// and override the one call they watch or hold up. It lives as long as the
// test that made it, so its reference count is not kept.
#pragma once

#include <windows.h>
#include <shlobj.h>

class ForwardingFolder : public IShellFolder {
public:
    explicit ForwardingFolder(IShellFolder* inner) : inner(inner) {}
    virtual ~ForwardingFolder() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP ParseDisplayName(HWND window, IBindCtx* context, LPWSTR name, ULONG* eaten, LPITEMIDLIST* list,
                                  ULONG* attributes) override;
    STDMETHODIMP EnumObjects(HWND window, SHCONTF flags, IEnumIDList** children) override;
    STDMETHODIMP BindToObject(LPCITEMIDLIST list, IBindCtx* context, REFIID riid, void** object) override;
    STDMETHODIMP BindToStorage(LPCITEMIDLIST list, IBindCtx* context, REFIID riid, void** object) override;
    STDMETHODIMP CompareIDs(LPARAM how, LPCITEMIDLIST first, LPCITEMIDLIST second) override;
    STDMETHODIMP CreateViewObject(HWND window, REFIID riid, void** object) override;
    STDMETHODIMP GetAttributesOf(UINT count, LPCITEMIDLIST* lists, SFGAOF* attributes) override;
    STDMETHODIMP GetUIObjectOf(HWND window, UINT count, LPCITEMIDLIST* lists, REFIID riid, UINT* reserved,
                               void** object) override;
    STDMETHODIMP GetDisplayNameOf(LPCITEMIDLIST list, SHGDNF kind, STRRET* name) override;
    STDMETHODIMP SetNameOf(HWND window, LPCITEMIDLIST list, LPCOLESTR name, SHGDNF kind, LPITEMIDLIST* out) override;

protected:
    IShellFolder* inner;
};
