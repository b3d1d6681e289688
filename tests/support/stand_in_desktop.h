// The desktop folder as the library sees it, with one folder of the namespace
// bound to a stand-in (a fixture that watches or changes what the library
// asks of that folder); everything else goes to the real desktop.
#pragma once

#include "forwarding_folder.h"

class StandInDesktop final : public ForwardingFolder {
public:
    // `list` (absolute) binds to `folder`; both outlive this object.
    StandInDesktop(IShellFolder* desktop, LPCITEMIDLIST list, IShellFolder* folder)
        : ForwardingFolder(desktop), list(list), folder(folder)
    {
    }

    STDMETHODIMP BindToObject(LPCITEMIDLIST bound, IBindCtx* context, REFIID riid, void** object) override;

private:
    LPCITEMIDLIST list;
    IShellFolder* folder;
};
