#include "handler_object.h"
#include "module_state.h"

STDMETHODIMP ContextMenuHandler::Initialize(LPCITEMIDLIST, IDataObject*, HKEY)
{
    return S_OK;
}

STDMETHODIMP ContextMenuHandler::QueryContextMenu(HMENU, UINT, UINT, UINT, UINT)
{
    return 0;
}

STDMETHODIMP ContextMenuHandler::InvokeCommand(LPCMINVOKECOMMANDINFO)
{
    return S_OK;
}

STDMETHODIMP ContextMenuHandler::GetCommandString(UINT_PTR, UINT, UINT*, LPSTR, UINT)
{
    return S_OK;
}
