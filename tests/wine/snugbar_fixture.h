// Windows that play the shell's process in the status bar fitting tests:
// folder windows with status bars, and the expected fitted edges measured the
// way the shell's status font draws the texts.
#pragma once

#include "base/registry_names.h"
#include "statusbar/status_bar_edges.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <string>
#include <vector>

namespace snugbar_test {

constexpr int FolderWindowHeight = 40;

inline void RegisterPlainClass(const char* name)
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

struct FolderWindow {
    HWND frame = nullptr;
    HWND bar = nullptr;
    std::vector<std::string> texts;
};

inline void SetPartText(FolderWindow& window, int part, const std::string& text, WPARAM flags = 0)
{
    window.texts[part] = text;
    SendMessageA(window.bar, SB_SETTEXTA, WPARAM(part) | flags, reinterpret_cast<LPARAM>(window.texts[part].c_str()));
}

inline void SetParts(HWND bar, const std::vector<int>& edges)
{
    SendMessageA(bar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
}

// A top-level window of `windowClass` with a status bar of as many parts as
// `edges` has, carrying `texts`.
inline FolderWindow CreateFolderWindow(const char* windowClass, int y, int width,
                                       const std::vector<int>& edges, const std::vector<std::string>& texts)
{
    InitCommonControls();
    FolderWindow window;
    window.frame = CreateWindowExA(0, windowClass, windowClass, WS_POPUP | WS_VISIBLE, 0, y, width,
                                   FolderWindowHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    window.bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window.frame,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
    SendMessageA(window.bar, WM_SIZE, 0, 0);
    SetParts(window.bar, edges);
    window.texts.resize(edges.size());
    for (size_t part = 0; part < texts.size() && part < edges.size(); ++part)
        SetPartText(window, int(part), texts[part]);
    return window;
}

inline std::vector<int> PartEdgesOf(HWND bar)
{
    int count = int(SendMessageA(bar, SB_GETPARTS, 0, 0));
    std::vector<int> edges(count > 0 ? count : 0);
    if (count > 0)
        SendMessageA(bar, SB_GETPARTS, count, reinterpret_cast<LPARAM>(edges.data()));
    return edges;
}

inline int SmallIconWidth()
{
    SHFILEINFOA info = {};
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    int width = 0, height = 0;
    ImageList_GetIconSize(images, &width, &height);
    return width;
}

// In the bar's own font, or the system's status font when it has none.
inline int StatusTextWidth(HWND bar, const std::string& text)
{
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
    HFONT own = reinterpret_cast<HFONT>(SendMessageA(bar, WM_GETFONT, 0, 0));
    HFONT font = own ? own : CreateFontIndirectA(&metrics.lfStatusFont);
    HDC dc = GetDC(bar);
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent = {};
    GetTextExtentPoint32A(dc, text.c_str(), int(text.size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(bar, dc);
    if (!own)
        DeleteObject(font);
    return extent.cx;
}

// Lengths of SB_GETTEXTLENGTH's low word: a longer text's length wraps.
constexpr size_t LongestReadableText = 0xFFFF;

// The fitted edges for the given texts of the three parts, over the bar's
// borders and width as they are now; a text longer than its length can say
// takes the bar's whole width.
inline std::vector<int> ExpectedEdges(HWND bar, const std::vector<std::string>& texts)
{
    int borders[3] = {};
    SendMessageA(bar, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders));
    RECT client = {};
    GetClientRect(bar, &client);
    StatusBarMeasures measures = {borders[2], SmallIconWidth(), {}, client.right};
    for (int part = 0; part < FittedPartCount; ++part)
        measures.textWidths[part] = texts[part].size() > LongestReadableText ? client.right
                                                                             : StatusTextWidth(bar, texts[part]);
    PartEdges edges = ComputeStatusBarEdges(measures);
    return {edges.begin(), edges.end()};
}

inline std::vector<int> ExpectedEdges(const FolderWindow& window)
{
    return ExpectedEdges(window.bar, window.texts);
}

inline std::string Describe(const std::vector<int>& edges)
{
    std::string text = "{";
    for (size_t i = 0; i < edges.size(); ++i)
        text += (i ? ", " : "") + std::to_string(edges[i]);
    return text + "}";
}

// -1 when the value is absent.
inline long ReadRunDllOk()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0, size = sizeof value;
    LONG status = RegQueryValueExA(key, RunDllOkValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? long(value) : -1;
}

inline void WriteRunDllOk(DWORD value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, RunDllOkValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

inline void DeleteRunDllOk()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, SettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, RunDllOkValue);
    RegCloseKey(key);
}

// Lets messages already posted to this thread (the fitting after a text
// change) be handled.
inline void Settle()
{
    MSG msg;
    for (int round = 0; round < 5; ++round) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

} // namespace snugbar_test
