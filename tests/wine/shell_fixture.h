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

inline List AbsoluteList(std::wstring path)
{
    LPITEMIDLIST list = nullptr;
    DesktopFolder->ParseDisplayName(nullptr, nullptr, &path[0], nullptr, &list, nullptr);
    return List(list);
}

inline List AbsoluteList(const std::string& path)
{
    return AbsoluteList(std::wstring(path.begin(), path.end()));
}

// The last identifier of the item at `path`, as its parent folder names it.
inline List ChildListOf(const std::string& path)
{
    List absolute = AbsoluteList(path);
    return List(absolute ? IdListSplitLast(absolute.get()) : nullptr);
}

// An absolute list that no folder can be bound for, since its parent is the
// file `file`; its last identifier is `child`, which another folder (the
// desktop's, say) may know as an item of its own.
inline List ListBelowFile(const std::string& file, LPCITEMIDLIST child)
{
    List fileList = AbsoluteList(file);
    return List(fileList && child ? IdListConcat(fileList.get(), child) : nullptr);
}

// Writes a shortcut file whose link object `fill` has set up.
inline bool SaveShortcutWith(const std::wstring& file, const std::function<HRESULT(IShellLinkA*)>& fill)
{
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* persist = nullptr;
    bool saved = SUCCEEDED(fill(link))
        && SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)));
    if (persist) {
        saved = SUCCEEDED(persist->Save(file.c_str(), TRUE));
        persist->Release();
    }
    link->Release();
    return saved;
}

inline bool SaveShortcutWith(const std::string& file, const std::function<HRESULT(IShellLinkA*)>& fill)
{
    return SaveShortcutWith(std::wstring(file.begin(), file.end()), fill);
}

inline bool SaveShortcutTo(const std::wstring& file, LPCITEMIDLIST target)
{
    return target && SaveShortcutWith(file, [&](IShellLinkA* link) { return link->SetIDList(target); });
}

inline bool SaveShortcutTo(const std::string& file, LPCITEMIDLIST target)
{
    return SaveShortcutTo(std::wstring(file.begin(), file.end()), target);
}

// The target is stored as its full identifier list, as Explorer does; Wine's
// SetPath would store a folder as a plain file identifier.
inline bool SaveShortcut(const std::string& file, const std::string& target)
{
    return SaveShortcutTo(file, AbsoluteList(target).get());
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

// A filter that lists only ".exe" files: it must read a file's name to leave
// it out, so the children test of a folder of other files reads every name.
inline void ListOnlyPrograms(SettingsRecord& s)
{
    s.UseExtensions = 1;
    lstrcpyA(s.ExtensionList, "exe");
}

} // namespace shell_test
