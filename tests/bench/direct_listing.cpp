/*
 * Lists a folder through shell calls and adds the time of each kind of call to a sum of its own.
 * ListFolder parses the path, binds the folder and lets Enumerate fill a vector of Child records;
 * the icon lookups then run over that vector, in floor mode after a partial sort. A ShortcutReader
 * lives as long as one enumeration and swaps a shortcut's attributes for its target's. The
 * absolute lists made in Enumerate belong to ListFolder, which frees them at its end.
 */
#include "direct_listing.h"
#include "bench_clock.h"
#include "menus/sort_rule.h"

#include <windows.h>
#include <shlobj.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr ULONG AttributeMask = 0x700B0000;   // the attributes a menu entry keeps
constexpr int ShownEntries = 512;
// SHGFI_PIDL makes SHGetFileInfoA read its first argument as an item ID list, hence the casts to a
// string pointer at the calls.
constexpr UINT IconLookup = SHGFI_SYSICONINDEX | SHGFI_PIDL | SHGFI_SMALLICON;

// A plain record that the vector and the sort copy freely. It has no destructor, so the list is
// freed once, by the vector's owner.
struct Child {
    char name[MAX_PATH];
    ULONG flags;
    LPITEMIDLIST absolute;   // the child itself (the shortcut file for a shortcut)
};

// Adds the time the enclosing scope takes to `sum`.
class Timed {
public:
    explicit Timed(double& sum) : sum(sum), start(NowMs()) {}
    ~Timed() { sum += NowMs() - start; }
    Timed(const Timed&) = delete;
    Timed& operator=(const Timed&) = delete;

private:
    double& sum;
    double start;
};

// Turns any of the three STRRET forms into ANSI text in a buffer that must hold MAX_PATH
// characters. An unknown form leaves the text empty.
void NameText(STRRET& name, LPCITEMIDLIST child, char* text)
{
    text[0] = 0;
    switch (name.uType) {
    case STRRET_WSTR:
        WideCharToMultiByte(CP_ACP, 0, name.pOleStr, -1, text, MAX_PATH, nullptr, nullptr);
        // In this form the string was allocated for the caller, so it is freed here and `name`
        // must not be read again.
        CoTaskMemFree(name.pOleStr);
        break;
    case STRRET_OFFSET:
        // The offset counts from the start of the item's own list, so `child` has to be the list
        // the name was asked for.
        lstrcpynA(text, reinterpret_cast<const char*>(child) + name.uOffset, MAX_PATH);
        break;
    case STRRET_CSTR:
        lstrcpynA(text, name.cStr, MAX_PATH);
        break;
    }
}

ULONG Attributes(IShellFolder* folder, LPCITEMIDLIST child)
{
    ULONG flags = AttributeMask;
    // The flags go both ways: the wanted attributes in, the item's attributes out. The mask is
    // applied again below because the answer may hold bits that were not asked for.
    if (folder->GetAttributesOf(1, &child, &flags) != S_OK)
        return 0;
    return flags & AttributeMask;
}

// Reads shortcut files with one link object, and keeps the folder of the last
// target bound, since a folder's shortcuts mostly point at its neighbours.
class ShortcutReader {
public:
    // If either call fails, `file` stays null and TargetAttributes gives back `own` for every
    // shortcut. The thread must have entered COM before this.
    ShortcutReader()
    {
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       reinterpret_cast<void**>(&link))))
            link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    }
    ~ShortcutReader()
    {
        if (targetFolder)
            targetFolder->Release();
        CoTaskMemFree(targetParent);
        if (file)
            file->Release();
        if (link)
            link->Release();
    }
    ShortcutReader(const ShortcutReader&) = delete;
    ShortcutReader& operator=(const ShortcutReader&) = delete;

    // The attributes of the shortcut's target, or `own` when it cannot be read.
    ULONG TargetAttributes(IShellFolder* folder, LPCITEMIDLIST child, ULONG own)
    {
        STRRET path = {};
        // The parsing name of a file system item is its full path, which IPersistFile::Load needs
        // as a wide string.
        if (!file || folder->GetDisplayNameOf(child, SHGDN_FORPARSING, &path) != S_OK)
            return own;
        char text[MAX_PATH];
        NameText(path, child, text);
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH);
        LPITEMIDLIST target = nullptr;
        // GetIDList can report success and still give no list, so the pointer is tested as well.
        if (FAILED(file->Load(wide, STGM_READ)) || FAILED(link->GetIDList(&target)) || !target)
            return own;
        ULONG flags = own;
        // The parent is a shortened copy. The target stays whole because ILFindLastID points into
        // it, and it may be freed only after the attributes are read.
        LPITEMIDLIST parent = ILClone(target);
        ILRemoveLastID(parent);
        // The local pointer is borrowed from the reader's member of the same name, so it is not
        // released here.
        if (IShellFolder* targetFolder = FolderOf(parent))
            flags = Attributes(targetFolder, ILFindLastID(target));
        CoTaskMemFree(parent);
        CoTaskMemFree(target);
        return flags;
    }

private:
    // Gives the cached folder when the parent list has the same size and bytes as the last one,
    // and binds anew otherwise. The reader keeps the reference; the pointer holds until a call
    // with another parent. After a failed binding the next call tries again, since a hit needs a
    // folder as well as a matching list.
    IShellFolder* FolderOf(LPITEMIDLIST parent)
    {
        UINT size = ILGetSize(parent);
        if (targetFolder && size == ILGetSize(targetParent) && std::memcmp(parent, targetParent, size) == 0)
            return targetFolder;
        if (targetFolder)
            targetFolder->Release();
        targetFolder = nullptr;
        CoTaskMemFree(targetParent);
        targetParent = ILClone(parent);
        IShellFolder* desktop = nullptr;
        SHGetDesktopFolder(&desktop);
        // An empty list stands for the desktop itself, which is not bound through BindToObject.
        // Its reference passes to the member, so only the other branch releases it.
        if (ILIsEmpty(parent)) {
            targetFolder = desktop;
        } else {
            desktop->BindToObject(parent, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&targetFolder));
            desktop->Release();
        }
        return targetFolder;
    }

    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    IShellFolder* targetFolder = nullptr;
    LPITEMIDLIST targetParent = nullptr;
};

void LookUpIcons(const Child& child, ListingSplits& splits)
{
    Timed timed(splits.icons);
    SHFILEINFOA info = {};
    SHGetFileInfoA(reinterpret_cast<const char*>(child.absolute), 0, &info, sizeof info, IconLookup);
    ++splits.iconLookups;
    // A folder costs two lookups, its closed and its open icon: 10 children with 3 folders among
    // them count 13.
    if (child.flags & SFGAO_FOLDER) {
        SHGetFileInfoA(reinterpret_cast<const char*>(child.absolute), 0, &info, sizeof info,
                       IconLookup | SHGFI_OPENICON);
        ++splits.iconLookups;
    }
}

// Folders first, each group by name.
bool SortsBefore(const Child& a, const Child& b)
{
    // With shortcuts followed, these are the target's flags, so a shortcut to a folder sorts among
    // the folders.
    bool aFolder = (a.flags & SFGAO_FOLDER) != 0;
    bool bFolder = (b.flags & SFGAO_FOLDER) != 0;
    if (aFolder != bFolder)
        return aFolder;
    return CompareNamesAscii(a.name, b.name) < 0;
}

bool Enumerate(IShellFolder* folder, LPCITEMIDLIST parent, DWORD include, bool followShortcuts,
               std::vector<Child>& children, ListingSplits& splits)
{
    IEnumIDList* enumerator = nullptr;
    if (FAILED(folder->EnumObjects(nullptr, include, &enumerator)) || !enumerator)
        return false;
    // Created outside the split timers, so its cost shows only in the total.
    ShortcutReader shortcuts;
    for (;;) {
        LPITEMIDLIST child = nullptr;
        ULONG fetched = 0;
        HRESULT next;
        {
            // The inner scope ends the timer right after Next, before the child is worked on.
            Timed timed(splits.enumerate);
            next = enumerator->Next(1, &child, &fetched);
        }
        // The end of the list and an error both stop the loop here; the children read so far are
        // kept and the listing counts as done.
        if (next != S_OK)
            break;
        // Zeroed, so a child whose name cannot be read keeps an empty name.
        Child record = {};
        {
            Timed timed(splits.names);
            STRRET name = {};
            if (folder->GetDisplayNameOf(child, SHGDN_INFOLDER, &name) == S_OK)
                NameText(name, child, record.name);
        }
        {
            Timed timed(splits.attributes);
            record.flags = Attributes(folder, child);
        }
        if (followShortcuts && (record.flags & SFGAO_LINK)) {
            Timed timed(splits.shortcuts);
            record.flags = shortcuts.TargetAttributes(folder, child, record.flags);
        }
        // The icon lookups need a list that starts at the desktop. ILCombine makes a new one, so
        // the child's own list can go at once.
        record.absolute = ILCombine(parent, child);
        CoTaskMemFree(child);
        children.push_back(record);
    }
    enumerator->Release();
    return true;
}

} // namespace

bool ListFolder(const std::string& path, ListingMode mode, bool followShortcuts, bool includeHidden,
                ListingSplits& splits)
{
    splits = ListingSplits();
    double started = NowMs();
    IShellFolder* desktop = nullptr;
    if (FAILED(SHGetDesktopFolder(&desktop)))
        return false;
    // ParseDisplayName takes a writable string, so it gets a copy.
    std::wstring wide(path.begin(), path.end());
    LPITEMIDLIST parent = nullptr;
    IShellFolder* folder = nullptr;
    bool listed = false;
    std::vector<Child> children;
    if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, &wide[0], nullptr, &parent, nullptr))
        && SUCCEEDED(desktop->BindToObject(parent, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder)))) {
        DWORD include = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (includeHidden ? SHCONTF_INCLUDEHIDDEN : 0);
        listed = Enumerate(folder, parent, include, followShortcuts, children, splits);
        folder->Release();
    }
    if (listed && mode == ListingMode::Floor) {
        size_t shown = std::min(children.size(), size_t(ShownEntries));
        {
            Timed timed(splits.sort);
            // Only the first `shown` places end up in order: of 2000 children 512 are sorted and
            // the rest stay in no particular order, while 100 children are sorted completely.
            std::partial_sort(children.begin(), children.begin() + shown, children.end(), SortsBefore);
        }
        for (size_t i = 0; i < shown; ++i)
            LookUpIcons(children[i], splits);
    } else if (listed) {
        for (const Child& child : children)
            LookUpIcons(child, splits);
    }
    // Read before the lists are freed. It also covers parsing and binding, which have no split of
    // their own.
    splits.total = NowMs() - started;
    splits.children = int(children.size());
    for (Child& child : children)
        CoTaskMemFree(child.absolute);
    CoTaskMemFree(parent);
    desktop->Release();
    return listed;
}
