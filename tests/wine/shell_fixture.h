// Shared by the item-description and folder tests: identifier lists that free
// themselves, paths turned into lists, shortcut files written the way
// Explorer writes them, and settings changed for the length of a test.
#pragma once

#include "base/module_state.h"
#include "settings/settings.h"
#include "shell/shell_idlist.h"

#include <windows.h>
#include <shlobj.h>
#include <functional>
#include <memory>
#include <string>

namespace shell_test {

struct ListFree {
    void operator()(ITEMIDLIST* list) const { FreeShellBlock(list); }
};
using List = std::unique_ptr<ITEMIDLIST, ListFree>;

inline List AbsoluteList(const std::string& path)
{
    std::wstring wide(path.begin(), path.end());
    LPITEMIDLIST list = nullptr;
    DesktopFolder->ParseDisplayName(nullptr, nullptr, &wide[0], nullptr, &list, nullptr);
    return List(list);
}

// The last identifier of the item at `path`, as its parent folder names it.
inline List ChildListOf(const std::string& path)
{
    List absolute = AbsoluteList(path);
    return List(absolute ? IdListSplitLast(absolute.get()) : nullptr);
}

// Writes a shortcut file whose link object `fill` has set up.
inline bool SaveShortcutWith(const std::string& file, const std::function<HRESULT(IShellLinkA*)>& fill)
{
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* persist = nullptr;
    bool saved = SUCCEEDED(fill(link))
        && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
    if (persist) {
        std::wstring wide(file.begin(), file.end());
        saved = SUCCEEDED(persist->Save(wide.c_str(), TRUE));
        persist->Release();
    }
    link->Release();
    return saved;
}

// The target is stored as its full identifier list, as Explorer does; Wine's
// SetPath would store a folder as a plain file identifier.
inline bool SaveShortcut(const std::string& file, const std::string& target)
{
    List targetList = AbsoluteList(target);
    return targetList && SaveShortcutWith(file, [&](IShellLinkA* link) { return link->SetIDList(targetList.get()); });
}

// Settings changed for one test and put back afterwards.
class SettingsChange {
public:
    explicit SettingsChange(const std::function<void(SettingsRecord&)>& edit) : saved(Settings())
    {
        SettingsRecord edited = saved;
        edit(edited);
        ReplaceSettings(edited);
    }
    ~SettingsChange() { ReplaceSettings(saved); }
    SettingsChange(const SettingsChange&) = delete;
    SettingsChange& operator=(const SettingsChange&) = delete;

private:
    SettingsRecord saved;
};

} // namespace shell_test
