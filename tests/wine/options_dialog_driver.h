// Driving the options dialog and the About box as a user does: the worker on
// a thread of its own, real pointer and key input through the system's input
// queue, and the dialog templates read back from the resources.
#pragma once

#include "settings/options_dialog.h"
#include "settings/settings.h"
#include "tests/support/wine_support.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace options_test {

constexpr DWORD UiTimeoutMs = 5000;
constexpr char SettingsKeyPath[] = "Software\\Marrowby\\Treelace";
constexpr char MakerKeyPath[] = "Software\\Marrowby";
constexpr char DesktopKeyPath[] = "Control Panel\\Desktop";
constexpr char RunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char AllFilesHandlerPath[] = "*\\shellex\\ContextMenuHandlers\\Treelace";

// ---- input

inline INPUT PointerInput(POINT at, DWORD flags)
{
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    INPUT input = {};
    input.type = INPUT_MOUSE;
    // rounded up so that the system's scaling back lands on the pixel itself
    input.mi.dx = LONG((LONGLONG(at.x) * 65536 + width - 1) / width);
    input.mi.dy = LONG((LONGLONG(at.y) * 65536 + height - 1) / height);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return input;
}

inline bool PointerIsAt(POINT at)
{
    POINT now;
    GetCursorPos(&now);
    return now.x == at.x && now.y == at.y;
}

inline void MovePointer(POINT to)
{
    INPUT input = PointerInput(to, 0);
    SendInput(1, &input, sizeof input);
    WaitFor([&] { return PointerIsAt(to); }, UiTimeoutMs);
}

// A button event that carries its own position: one without it may be
// stamped with where the pointer was before the last move.
inline void SendButton(DWORD flags, POINT at)
{
    INPUT input = PointerInput(at, flags);
    SendInput(1, &input, sizeof input);
}

// The system picks the window of a button press when the press is queued: a
// window that still holds the capture from the last click would get it. So
// the next press waits until the foreground thread has let go.
inline bool WaitForNoCapture()
{
    return WaitFor([] {
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(0, &info) && !info.hwndCapture;
    }, UiTimeoutMs);
}

// Press and release at `at`, with a pause between them as a hand makes.
inline void ClickAt(POINT at, DWORD down = MOUSEEVENTF_LEFTDOWN, DWORD up = MOUSEEVENTF_LEFTUP)
{
    WaitForNoCapture();
    MovePointer(at);
    SendButton(down, at);
    Sleep(50);
    SendButton(up, at);
    Sleep(50);
    WaitForNoCapture();
}

inline POINT CentreOf(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    return { (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2 };
}

inline void ClickControl(HWND dialog, int id)
{
    ClickAt(CentreOf(GetDlgItem(dialog, id)));
}

inline void KeyEvent(BYTE key, bool release)
{
    keybd_event(key, BYTE(MapVirtualKeyA(key, MAPVK_VK_TO_VSC)), release ? KEYEVENTF_KEYUP : 0, 0);
}

inline void PressKey(BYTE key)
{
    KeyEvent(key, false);
    KeyEvent(key, true);
    Sleep(20);
}

inline void PressKeyWith(BYTE modifier, BYTE key)
{
    KeyEvent(modifier, false);
    PressKey(key);
    KeyEvent(modifier, true);
    Sleep(20);
}

// Types `text` key by key as the keyboard layout produces it.
inline void TypeText(const char* text)
{
    for (const char* c = text; *c; ++c) {
        SHORT scan = VkKeyScanA(*c);
        BYTE key = LOBYTE(scan);
        if (HIBYTE(scan) & 1)
            PressKeyWith(VK_SHIFT, key);
        else
            PressKey(key);
    }
}

// A point of `window`'s frame where the system reports `hit` (HTCLOSE, HTHELP).
inline bool FindFramePoint(HWND window, LRESULT hit, POINT& found)
{
    RECT rect;
    GetWindowRect(window, &rect);
    for (int y = rect.top; y < rect.top + GetSystemMetrics(SM_CYCAPTION) + 8; ++y)
        for (int x = rect.right - 1; x > rect.left; --x)
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) {
                found = { x + 2, y + 2 };
                return SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(found.x, found.y)) == hit;
            }
    return false;
}

// ---- windows

inline std::string TextOf(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

inline std::string ClassOf(HWND window)
{
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

struct WindowSearch {
    const char* className;
    std::vector<HWND> found;
};

inline BOOL CALLBACK CollectWindowOfClass(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    if (IsWindowVisible(window) && ClassOf(window) == search->className)
        search->found.push_back(window);
    return TRUE;
}

// Visible top-level windows of `threadId` whose class is `className`.
inline std::vector<HWND> ThreadWindows(DWORD threadId, const char* className)
{
    WindowSearch search = { className, {} };
    EnumThreadWindows(threadId, CollectWindowOfClass, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The visible dialog of `threadId` with `caption` that has a control `id`.
inline HWND DialogOfThread(DWORD threadId, const char* caption, int id)
{
    for (HWND window : ThreadWindows(threadId, "#32770"))
        if (TextOf(window) == caption && GetDlgItem(window, id))
            return window;
    return nullptr;
}

inline HWND WaitForDialog(DWORD threadId, const char* caption, int id)
{
    HWND found = nullptr;
    WaitFor([&] { return (found = DialogOfThread(threadId, caption, id)) != nullptr; }, UiTimeoutMs);
    return found;
}

inline bool WaitForGone(HWND window)
{
    return WaitFor([&] { return !IsWindow(window) || !IsWindowVisible(window); }, UiTimeoutMs);
}

inline HWND FocusOfThread(DWORD threadId)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(threadId, &info);
    return info.hwndFocus;
}

inline bool IsChecked(HWND dialog, int id)
{
    return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// The rectangle of `window` in its dialog's client coordinates.
inline RECT ClientRectInDialog(HWND dialog, HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Position and size in dialog units converted to pixels the way the dialog
// manager places controls: each value on its own (right = width, bottom = height).
inline RECT DialogUnitsToPixels(HWND dialog, int x, int y, int width, int height)
{
    RECT rect = { x, y, width, height };
    MapDialogRect(dialog, &rect);
    return rect;
}

// ---- the worker

// Runs OptionsWorker on a thread of its own, as a click on the Treelace entry does.
struct Worker {
    HANDLE thread = nullptr;
    DWORD id = 0;

    void Start()
    {
        Reset();
        thread = CreateThread(nullptr, 0, OptionsWorker, nullptr, 0, &id);
    }
    void Reset()
    {
        if (thread)
            CloseHandle(thread);
        thread = nullptr;
        id = 0;
    }
    bool Finished(DWORD timeoutMs = UiTimeoutMs) const
    {
        return WaitFor([&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; }, timeoutMs);
    }
    Worker() = default;
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;
    ~Worker() { Reset(); }
};

// ---- dialog templates

struct TemplateItem {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, width = 0, height = 0;
    WORD id = 0;
    WORD classAtom = 0;        // 0x80 button, 0x81 edit, 0x82 static; 0 for a named class
    std::string className;
    std::string title;
    WORD titleOrdinal = 0;     // a resource id in place of a title (icons)
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0, y = 0, width = 0, height = 0;
    std::string caption;
    WORD pointSize = 0;
    std::string fontFace;
    std::vector<TemplateItem> items;
};

inline std::string NarrowText(const WORD*& at)
{
    std::string text;
    for (; *at; ++at)
        text += char(*at);
    ++at;
    return text;
}

// A string or an ordinal (0xFFFF followed by the number).
inline void ReadNameOrOrdinal(const WORD*& at, std::string& name, WORD& ordinal)
{
    if (*at == 0xFFFF) {
        ordinal = at[1];
        at += 2;
    } else {
        name = NarrowText(at);
    }
}

inline const WORD* AlignToDword(const WORD* at, const void* base)
{
    auto offset = reinterpret_cast<const BYTE*>(at) - static_cast<const BYTE*>(base);
    return reinterpret_cast<const WORD*>(static_cast<const BYTE*>(base) + ((offset + 3) & ~3));
}

// The classic DLGTEMPLATE layout of dialog `id` in this program's resources.
inline DialogTemplate ReadDialogTemplate(int id)
{
    DialogTemplate result;
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));   // RT_DIALOG
    if (!found)
        return result;
    const void* base = LockResource(LoadResource(module, found));
    auto* header = static_cast<const DLGTEMPLATE*>(base);
    result.style = header->style;
    result.exStyle = header->dwExtendedStyle;
    result.x = header->x;
    result.y = header->y;
    result.width = header->cx;
    result.height = header->cy;
    auto* at = reinterpret_cast<const WORD*>(header + 1);
    std::string menu, windowClass;
    WORD ordinal = 0;
    ReadNameOrOrdinal(at, menu, ordinal);
    ReadNameOrOrdinal(at, windowClass, ordinal);
    result.caption = NarrowText(at);
    if (header->style & DS_SETFONT) {
        result.pointSize = *at++;
        result.fontFace = NarrowText(at);
    }
    for (int i = 0; i < header->cdit; ++i) {
        at = AlignToDword(at, base);
        auto* item = reinterpret_cast<const DLGITEMTEMPLATE*>(at);
        TemplateItem read;
        read.style = item->style;
        read.exStyle = item->dwExtendedStyle;
        read.x = item->x;
        read.y = item->y;
        read.width = item->cx;
        read.height = item->cy;
        read.id = item->id;
        at = reinterpret_cast<const WORD*>(item + 1);
        ReadNameOrOrdinal(at, read.className, read.classAtom);
        ReadNameOrOrdinal(at, read.title, read.titleOrdinal);
        WORD extra = *at++;
        at = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(at) + extra);
        result.items.push_back(read);
    }
    return result;
}

// ---- registry

inline bool ReadRegistryBinary(HKEY root, const char* path, const char* name, DWORD& value, DWORD& type, DWORD& size)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    value = 0;
    size = sizeof value;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

inline void SetRegistryString(HKEY root, const char* path, const char* name, const std::string& value)
{
    HKEY key;
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(key);
}

inline void DeleteRegistryValue(HKEY root, const char* path, const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

// Everything that confirming the dialog writes, put back as it was: the
// library's key, the system's menu delay, the logon entry, the handler entry
// for all files.
class SavedRegistry {
public:
    SavedRegistry()
    {
        hadDelay = ReadRegistryString(HKEY_CURRENT_USER, DesktopKeyPath, "MenuShowDelay", delay);
        Clear();
    }
    ~SavedRegistry()
    {
        Clear();
        if (hadDelay)
            SetRegistryString(HKEY_CURRENT_USER, DesktopKeyPath, "MenuShowDelay", delay);
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, DesktopKeyPath, "MenuShowDelay");
    }
    SavedRegistry(const SavedRegistry&) = delete;
    SavedRegistry& operator=(const SavedRegistry&) = delete;

private:
    static void Clear()
    {
        DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKeyPath);
        RegDeleteKeyA(HKEY_CURRENT_USER, MakerKeyPath);   // only when empty
        DeleteRegistryValue(HKEY_CURRENT_USER, RunKeyPath, "Snugbar");
        DeleteRegistryTree(HKEY_CLASSES_ROOT, AllFilesHandlerPath);
    }

    bool hadDelay = false;
    std::string delay;
};

} // namespace options_test
