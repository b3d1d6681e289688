// Driving the options dialog and the About box as a user does: the worker on
// a thread of its own, real pointer and key input through the system's input
// queue, and the dialog templates read back from the resources.
#pragma once

#include "settings/settings_resources.h"
#include "base/registry_names.h"
#include "settings/options_dialog.h"
#include "settings/settings.h"
#include "tests/host/synthetic_input.h"
#include "tests/support/wine_support.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace options_test {

constexpr DWORD UiTimeoutMs = 5000;
// The id of a template's control that has none of its own (-1 in the template).
constexpr int NoControlId = 0xFFFF;
// The classes of a template's controls by atom.
constexpr WORD ButtonAtom = 0x80, EditAtom = 0x81, StaticAtom = 0x82;

// ---- input

// Under Wine the pointer may jump back once to where an earlier move put it
// (the display reports that move late): the move counts when the pointer
// has stayed at `to` for a while.
constexpr DWORD PointerSettleMs = 150;

inline void MovePointer(POINT to)
{
    MovePointerUntilSettled(to, PointerSettleMs);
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

constexpr DWORD KeyPauseMs = 20;

inline void PressKey(BYTE key)
{
    SendKeyPress(key);
    Sleep(KeyPauseMs);
}

inline void PressKeyWith(BYTE modifier, BYTE key)
{
    SendKeyChord({ modifier, key });
    Sleep(KeyPauseMs);
}

// Types `text` key by key as the keyboard layout produces it.
inline void TypeText(const char* text)
{
    for (const char* c = text; *c; ++c) {
        SendCharacter(*c);
        Sleep(KeyPauseMs);
    }
}

// The middle of the part of `window`'s caption where the system reports
// `hit` (HTCLOSE, HTHELP).
inline bool FindFramePoint(HWND window, LRESULT hit, POINT& found)
{
    RECT rect;
    GetWindowRect(window, &rect);
    long sumX = 0, sumY = 0, count = 0;
    // the caption's buttons sit at its right end
    int left = std::max(rect.left, rect.right - 4 * GetSystemMetrics(SM_CXSIZE));
    for (int y = rect.top; y < rect.top + GetSystemMetrics(SM_CYCAPTION) + 8; ++y)
        for (int x = left; x < rect.right; ++x)
            if (SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y)) == hit) {
                sumX += x;
                sumY += y;
                ++count;
            }
    if (count == 0)
        return false;
    found = { sumX / count, sumY / count };
    return SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(found.x, found.y)) == hit;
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

// The screen once every window of `threadId` has drawn what it has to draw.
inline void ScreenshotOfThread(DWORD threadId, const std::string& name)
{
    for (const char* windowClass : { "#32770", "tooltips_class32", "TLHelpWndControlClass" })
        for (HWND window : ThreadWindows(threadId, windowClass))
            RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    WaitFor([] { return false; }, 100);
    SaveScreenshot(name);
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

// Styles, position and size, which the dialog and each item share.
template <typename Stored, typename Read>
void CopyFrame(const Stored& stored, Read& read)
{
    read.style = stored.style;
    read.exStyle = stored.dwExtendedStyle;
    read.x = stored.x;
    read.y = stored.y;
    read.width = stored.cx;
    read.height = stored.cy;
}

// The classic DLGTEMPLATE layout of dialog `id` in this program's resources.
inline DialogTemplate ReadDialogTemplate(int id)
{
    DialogTemplate result;
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), RT_DIALOG);
    if (!found)
        return result;
    const void* base = LockResource(LoadResource(module, found));
    auto* header = static_cast<const DLGTEMPLATE*>(base);
    CopyFrame(*header, result);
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
        CopyFrame(*item, read);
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

// Everything that confirming the dialog writes, put back as it was: the
// library's key, the system's menu delay, the logon entry, the handler entry
// for all files.
class SavedRegistry {
public:
    SavedRegistry()
    {
        hadDelay = ReadRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, delay);
        Clear();
    }
    ~SavedRegistry()
    {
        Clear();
        if (hadDelay)
            SetRegistryString(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue, delay);
        else
            DeleteRegistryValue(HKEY_CURRENT_USER, DesktopKey, MenuShowDelayValue);
    }
    SavedRegistry(const SavedRegistry&) = delete;
    SavedRegistry& operator=(const SavedRegistry&) = delete;

private:
    static void Clear()
    {
        DeleteRegistryTree(HKEY_CURRENT_USER, SettingsKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, MakerKey);   // only when empty
        DeleteRegistryValue(HKEY_CURRENT_USER, RunKey, SnugbarValue);
        DeleteRegistryTree(HKEY_CLASSES_ROOT, AllFilesHandlerKey);
    }

    bool hadDelay = false;
    std::string delay;
};

// ---- a dialog session

constexpr POINT DialogPointer = { 400, 330 };

inline SettingsRecord KnownSettings()
{
    SettingsRecord settings;
    settings.IncludeShortcuts = 1;
    settings.HiddenFolders = 1;
    settings.IncludeParent = 1;
    settings.AssociateWithFiles = 1;
    settings.UseExtensions = 0;
    std::strcpy(settings.ExtensionList, "exe, com, bat");
    settings.MenuShowDelay = 500;
    settings.StatusBarFitting = 0;
    return settings;
}

inline std::string LibraryString(int id)
{
    char text[1024] = "";
    LoadStringA(GetModuleHandleA(nullptr), id, text, sizeof text);
    return text;
}

inline BOOL CALLBACK CollectStaticText(HWND child, LPARAM parameter)
{
    if (ClassOf(child) == "Static")
        *reinterpret_cast<std::string*>(parameter) += TextOf(child);
    return TRUE;
}

inline std::string StaticTextsOf(HWND window)
{
    std::string text;
    EnumChildWindows(window, CollectStaticText, reinterpret_cast<LPARAM>(&text));
    return text;
}

// The restart prompt is the message box "Treelace" of the worker's thread
// that is not the options dialog.
inline HWND RestartPrompt(DWORD threadId)
{
    for (HWND window : ThreadWindows(threadId, "#32770"))
        if (TextOf(window) == "Treelace" && !GetDlgItem(window, OptionsIncludeShortcuts))
            return window;
    return nullptr;
}

struct PromptSeen {
    bool shown = false;
    std::string text;
    bool answered = false;
};

// Answers the restart question No. Where the system refuses the right to
// restart, the prompt is a warning with OK only; that is acknowledged. The
// Yes button is never pressed: it would end the session.
inline PromptSeen AnswerRestartPrompt(DWORD threadId, DWORD timeoutMs = UiTimeoutMs)
{
    PromptSeen seen;
    HWND box = nullptr;
    seen.shown = WaitFor([&] { return (box = RestartPrompt(threadId)) != nullptr; }, timeoutMs);
    if (!seen.shown)
        return seen;
    seen.text = StaticTextsOf(box);
    HWND button = GetDlgItem(box, IDNO);
    if (!button)
        button = GetDlgItem(box, IDYES) ? nullptr : GetDlgItem(box, IDOK);
    if (!button)
        return seen;
    POINT at = CentreOf(button);
    MovePointer(at);
    if (WindowFromPoint(at) != button)
        return seen;
    ClickAt(at);
    seen.answered = WaitForGone(box);
    return seen;
}

inline bool IsRestartText(const std::string& text)
{
    return text == LibraryString(RestartQuestionString) || text == LibraryString(RestartNeededString);
}

class OptionsDialogSession : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWatchdog(400);
        AttachLibraryCode();
    }

    void SetUp() override
    {
        registry = std::make_unique<SavedRegistry>();
        ReplaceSettings(KnownSettings());
    }

    // Whatever a failed test left open is closed, so that the next test
    // starts with no dialog: the About box, the options dialog, the prompt.
    void TearDown() override
    {
        if (worker.thread) {
            DWORD start = GetTickCount();
            while (WaitForSingleObject(worker.thread, 0) != WAIT_OBJECT_0 && GetTickCount() - start < UiTimeoutMs) {
                for (HWND window : ThreadWindows(worker.id, "#32770"))
                    PostMessageA(window, WM_COMMAND, window == RestartPrompt(worker.id) ? IDNO : IDCANCEL, 0);
                WaitFor([&] { return WaitForSingleObject(worker.thread, 0) == WAIT_OBJECT_0; }, 200);
            }
            EXPECT_TRUE(worker.Finished()) << "the options worker did not end";
        }
        registry.reset();
    }

    // Opens the dialog over `settings`, with the pointer where the user clicked.
    HWND Open(const SettingsRecord& settings, POINT pointer = DialogPointer)
    {
        ReplaceSettings(settings);
        MovePointer(pointer);
        worker.Start();
        dialog = WaitForDialog(worker.id, "Treelace", OptionsIncludeShortcuts);
        if (dialog)
            WaitFor([&] { return GetForegroundWindow() == dialog; }, UiTimeoutMs);
        return dialog;
    }

    // OK or Cancel clicked, then the worker runs to its end, answering the
    // restart prompt if one comes.
    PromptSeen Close(int button)
    {
        ClickControl(dialog, button);
        EXPECT_TRUE(WaitForGone(dialog)) << "the dialog stayed open after a click on " << button;
        PromptSeen seen;
        DWORD start = GetTickCount();
        while (!seen.shown && WaitForSingleObject(worker.thread, 0) != WAIT_OBJECT_0
               && GetTickCount() - start < UiTimeoutMs)
            seen = AnswerRestartPrompt(worker.id, 100);
        EXPECT_TRUE(worker.Finished()) << "the options worker did not end after " << button;
        return seen;
    }

    HWND Item(int id) const { return GetDlgItem(dialog, id); }

    std::unique_ptr<SavedRegistry> registry;
    Worker worker;
    HWND dialog = nullptr;
};

} // namespace options_test
