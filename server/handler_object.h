// The COM objects of the server: the class factory and the context menu
// handler. Neither holds menu state; that lives in the module state.
#pragma once

#include <windows.h>
#include <shlobj.h>

class ContextMenuHandler final : public IContextMenu, public IShellExtInit {
public:
    ContextMenuHandler();
    ~ContextMenuHandler();

    // IUnknown, shared by both interfaces
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IContextMenu
    STDMETHODIMP QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT flags) override;
    STDMETHODIMP InvokeCommand(LPCMINVOKECOMMANDINFO info) override;
    STDMETHODIMP GetCommandString(UINT_PTR idCmd, UINT type, UINT* reserved, LPSTR name, UINT cchMax) override;

    // IShellExtInit
    STDMETHODIMP Initialize(LPCITEMIDLIST folder, IDataObject* dataObject, HKEY progId) override;

private:
    LONG refCount;
};

class HandlerClassFactory final : public IClassFactory {
public:
    HandlerClassFactory();
    ~HandlerClassFactory();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    LONG refCount;
};
