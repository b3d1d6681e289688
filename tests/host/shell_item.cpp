/*
 * Turns a path or special folder into the parent folder, identifier lists and data object of one
 * item. Resolve gets one absolute list from the shell, splits off its last identifier, binds the
 * parent folder, then asks that folder for the attributes, parsing name and data object. The lists
 * are allocated and freed through the shell's allocator, which is therefore obtained first and
 * released last. HandlerClasses works from the stored attributes and name, so it needs a Resolve
 * before it.
 */
#include "shell_item.h"
#include "ansi_text.h"
#include "handler_registry.h"

#include <cstring>

namespace {

constexpr size_t TerminatorSize = sizeof(USHORT);

// Byte offset of the last identifier of a list, or -1 for the empty list.
long LastIdOffset(LPCITEMIDLIST list)
{
    const BYTE* start = reinterpret_cast<const BYTE*>(list);
    long last = -1, offset = 0;
    // Identifiers of 20 and 25 bytes start at 0 and 20; the zero size at 45 ends the walk and 20
    // is returned.
    for (USHORT size; (size = reinterpret_cast<LPCITEMIDLIST>(start + offset)->mkid.cb) != 0; offset += size)
        last = offset;
    return last;
}

} // namespace

HRESULT ShellItem::Resolve(const HostTarget& target, HWND owner)
{
    // A failure further down leaves the members obtained so far in place; they go with the next
    // Release, from here or from the destructor.
    Release();
    HRESULT hr = SHGetMalloc(&allocator);
    if (FAILED(hr))
        return hr;
    IShellFolder* desktop = nullptr;
    hr = SHGetDesktopFolder(&desktop);
    if (FAILED(hr))
        return hr;

    LPITEMIDLIST absolute = nullptr;
    hr = AbsoluteList(target, desktop, &absolute);
    if (SUCCEEDED(hr))
        hr = SplitAndBind(desktop, absolute);
    // SplitAndBind copied both parts, so nothing points into the absolute list any more.
    if (absolute)
        allocator->Free(absolute);
    desktop->Release();
    if (FAILED(hr))
        return hr;

    LPCITEMIDLIST child = childList;
    ULONG wanted = SFGAO_FOLDER | SFGAO_FILESYSTEM;
    attributes = wanted;
    // the shell answers more bits than asked
    if (SUCCEEDED(parent->GetAttributesOf(1, &child, &attributes)))
        attributes &= wanted;
    else
        attributes = 0;

    STRRET name = {};
    // A name that cannot be had is no failure: parsingName stays empty and Resolve goes on.
    if (SUCCEEDED(parent->GetDisplayNameOf(childList, SHGDN_FORPARSING, &name))) {
        if (name.uType == STRRET_WSTR) {
            parsingName = AnsiFromWide(name.pOleStr);
            allocator->Free(name.pOleStr);
        } else if (name.uType == STRRET_CSTR) {
            parsingName = name.cStr;
        } else if (name.uType == STRRET_OFFSET) {
            // The offset counts from the start of the identifier list that was passed in, here
            // childList.
            parsingName = reinterpret_cast<const char*>(childList) + name.uOffset;
        }
    }

    return parent->GetUIObjectOf(owner, 1, &child, IID_IDataObject, nullptr,
                                 reinterpret_cast<void**>(&dataObject));
}

HRESULT ShellItem::AbsoluteList(const HostTarget& target, IShellFolder* desktop, LPITEMIDLIST* list)
{
    // 0 is a valid identifier too (CSIDL_DESKTOP), so only negative values select the path.
    if (target.csidl >= 0)
        return SHGetSpecialFolderLocation(nullptr, target.csidl, list);
    std::wstring path = WideFromAnsi(target.path);
    // ParseDisplayName takes a non-const string, hence the writable copy and &path[0].
    ULONG eaten = 0;
    return desktop->ParseDisplayName(nullptr, nullptr, &path[0], &eaten, list, nullptr);
}

// Splits off the item's last identifier, as SHBindToParent does; the desktop
// (the empty list) is its own parent.
HRESULT ShellItem::SplitAndBind(IShellFolder* desktop, LPCITEMIDLIST absolute)
{
    long last = LastIdOffset(absolute);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(absolute);
    // With identifiers of 20 and 25 bytes the parent part is 20 bytes and the child part 25; each
    // copy adds its own two-byte terminator. With a single identifier the parent part is empty.
    size_t parentSize = last < 0 ? 0 : size_t(last);
    size_t childSize = last < 0 ? 0 : reinterpret_cast<LPCITEMIDLIST>(bytes + last)->mkid.cb;
    parentList = CopyBlock(bytes, parentSize, TerminatorSize);
    childList = CopyBlock(bytes + parentSize, childSize, TerminatorSize);
    if (!parentList || !childList)
        return E_OUTOFMEMORY;
    if (parentSize == 0) {
        // Resolve releases its own desktop reference and Release drops the one in `parent`, so the
        // two need a reference each.
        desktop->AddRef();
        parent = desktop;
        return S_OK;
    }
    return desktop->BindToObject(parentList, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&parent));
}

LPITEMIDLIST ShellItem::CopyBlock(const void* data, size_t size, size_t terminator)
{
    BYTE* block = static_cast<BYTE*>(allocator->Alloc(size + terminator));
    if (!block)
        return nullptr;
    // The source need not end after `size` bytes; the zeros appended here end the copy. Size 0
    // gives a valid empty list.
    std::memcpy(block, data, size);
    std::memset(block + size, 0, terminator);
    return reinterpret_cast<LPITEMIDLIST>(block);
}

void ShellItem::Release()
{
    if (dataObject)
        dataObject->Release();
    if (parent)
        parent->Release();
    // The lists must be freed before the allocator goes. Clearing the members afterwards makes a
    // second call harmless, as when the destructor follows an explicit Release.
    if (allocator) {
        allocator->Free(parentList);
        allocator->Free(childList);
        allocator->Release();
    }
    dataObject = nullptr;
    parent = nullptr;
    parentList = childList = nullptr;
    allocator = nullptr;
    attributes = 0;
    parsingName.clear();
}

std::vector<std::string> ShellItem::HandlerClasses() const
{
    std::vector<std::string> classes;
    if (IsFolder()) {
        if (IsFileSystem())
            classes.push_back("Directory");
        classes.push_back("Folder");
        return classes;
    }
    const char* dot = std::strrchr(parsingName.c_str(), '.');
    const char* slash = std::strrchr(parsingName.c_str(), '\\');
    // The dot must follow the last backslash: "C:\a.b\readme" has no extension and gets "*" only,
    // while "C:\a.b\x.txt" looks up ".txt", dot included.
    if (dot && (!slash || dot > slash)) {
        std::string progId = RegistryDefaultValue(HKEY_CLASSES_ROOT, dot);
        if (!progId.empty())
            classes.push_back(progId);
    }
    classes.push_back("*");
    return classes;
}
