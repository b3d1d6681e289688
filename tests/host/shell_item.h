// The clicked item as Explorer holds it while it builds a context menu: the
// folder that contains it, its identifier lists and its data object.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <string>
#include <vector>

// A file-system path, or a special folder when `csidl` is not negative.
struct HostTarget {
    std::string path;
    int csidl = -1;
};

class ShellItem {
public:
    ShellItem() = default;
    ~ShellItem() { Release(); }
    ShellItem(const ShellItem&) = delete;
    ShellItem& operator=(const ShellItem&) = delete;

    // `owner` is the window the shell objects may use for their own UI.
    HRESULT Resolve(const HostTarget& target, HWND owner);
    // Gives everything back; call on the thread that resolved the item.
    void Release();

    IShellFolder* Parent() const { return parent; }
    LPCITEMIDLIST ParentList() const { return parentList; }
    LPCITEMIDLIST ChildList() const { return childList; }
    IDataObject* DataObject() const { return dataObject; }
    bool IsFolder() const { return (attributes & SFGAO_FOLDER) != 0; }
    bool IsFileSystem() const { return (attributes & SFGAO_FILESYSTEM) != 0; }
    const std::string& ParsingName() const { return parsingName; }

    // The registry classes whose context menu handlers apply to the item,
    // most specific first.
    std::vector<std::string> HandlerClasses() const;

private:
    HRESULT AbsoluteList(const HostTarget& target, IShellFolder* desktop, LPITEMIDLIST* list);
    HRESULT SplitAndBind(IShellFolder* desktop, LPCITEMIDLIST absolute);
    LPITEMIDLIST CopyBlock(const void* data, size_t size, size_t terminator);

    IMalloc* allocator = nullptr;
    IShellFolder* parent = nullptr;
    LPITEMIDLIST parentList = nullptr;
    LPITEMIDLIST childList = nullptr;
    IDataObject* dataObject = nullptr;
    ULONG attributes = 0;
    std::string parsingName;
};
