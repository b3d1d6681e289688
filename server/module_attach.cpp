#include "module_attach.h"
#include "server_resources.h"
#include "../base/module_state.h"
#include "../commands/item_context_menu.h"
#include "../commands/open_item.h"
#include "../menus/cascade_commands.h"
#include "../menus/entry_metrics.h"
#include "../menus/entry_text_rules.h"
#include "../settings/dpi_scale.h"
#include "../settings/settings.h"

namespace {

int MenuTextHeight()
{
    HDC screen = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(screen, MenuFont);
    SIZE extent = {};
    GetTextExtentPoint32A(screen, "Ag", 2, &extent);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return extent.cy;
}

int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : StandardDpi;
}

// The shell's list of small icons, asked for through a folder that exists on
// every system: the Windows directory. A drive C: may be missing (a system on
// another drive, a PC-98 booting from A:) or a removable drive without a medium.
HIMAGELIST SystemSmallImageList()
{
    char folder[MAX_PATH];
    UINT length = GetWindowsDirectoryA(folder, sizeof folder);
    const char* path = length > 0 && length < sizeof folder ? folder : "C:\\";
    SHFILEINFOA info = {};
    return reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA(path, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

} // namespace

void ModuleAttach()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExA(&version);
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;   // built without the Vista member: 340 bytes on 32-bit
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);

    SystemDpi = ScreenDpi();
    IsNT = (version.dwPlatformId & VER_PLATFORM_WIN32_NT) != 0;
    OwnerDrawnTextKept = SystemKeepsOwnerDrawnText(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion);
    EntryBitmap = LoadBitmapA(ModuleInstance, MAKEINTRESOURCEA(IsNT ? EntryBitmapNT : EntryBitmap9x));
    StatusFont = CreateFontIndirectA(&metrics.lfStatusFont);
    MenuFont = CreateFontIndirectA(&metrics.lfMenuFont);

    SmallImageList = SystemSmallImageList();
    if (!ImageList_GetIconSize(SmallImageList, &IconWidth, &IconHeight)) {
        IconWidth = GetSystemMetrics(SM_CXSMICON);
        IconHeight = GetSystemMetrics(SM_CYSMICON);
    }

    IdListFormat = RegisterClipboardFormatA("Shell IDList Array");

    MenuTextColor = GetSysColor(COLOR_MENUTEXT);
    MenuBackColor = GetSysColor(COLOR_MENU);
    HighlightTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    HighlightBackColor = GetSysColor(COLOR_HIGHLIGHT);

    OpenItemMessage = RegisterWindowMessageA("Treelace_LButtonMsg");
    ItemMenuMessage = RegisterWindowMessageA("Treelace_RButtonMsg");
    BusyCursorMessage = RegisterWindowMessageA("Treelace_CursorMsg");

    EntryMetrics entry = ComputeEntryMetrics(MenuTextHeight(), IconHeight, GetSystemMetrics(SM_CYSCREEN));
    ItemHeight = entry.itemHeight;
    ItemsPerColumn = entry.itemsPerColumn;
    TextOffsetY = entry.textOffsetY;
    IconOffsetY = entry.iconOffsetY;

    // No CoInitialize here: COM must not be started under the loader lock, and
    // neither the shell allocator nor the desktop folder needs it.
    SHGetMalloc(&ShellAllocator);
    SHGetDesktopFolder(&DesktopFolder);

    CascadeCommands = {OpenCurrentItem, ShowItemContextMenu};
    LoadSettings();
}

void ModuleDetach(bool processTerminating)
{
    DeleteObject(EntryBitmap);
    DeleteObject(MenuFont);
    DeleteObject(StatusFont);
    // At process end the shell's DLLs may already be gone: their objects are
    // not called any more.
    if (!processTerminating) {
        if (ShellAllocator)
            ShellAllocator->Release();
        if (DesktopFolder)
            DesktopFolder->Release();
    }
    ShellAllocator = nullptr;
    DesktopFolder = nullptr;
}
