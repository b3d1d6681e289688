/*
 * Provides the groundwork for tests under Wine: paths from the environment, registration, waiting,
 * registry and file clean-up, screenshots and a watchdog. Waiting is polling in WaitFor, which
 * keeps the calling thread's messages moving. LoadTreelace loads the library as a DLL, while
 * AttachLibraryCode sets up library code linked into the test program itself.
 */
#include "wine_support.h"
#include "thread_stacks.h"
#include "tests/host/ansi_text.h"

#include <tlhelp32.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

std::string BuildPath(const char* variable)
{
    const char* unixPath = std::getenv(variable);
    if (!unixPath || !*unixPath)
        return {};
    // Wine maps Z: to the Unix root by default, so /home/build becomes Z:\home\build.
    std::string path = "Z:";
    for (const char* c = unixPath; *c; ++c)
        path += *c == '/' ? '\\' : *c;
    return path;
}

HMODULE LoadTreelace()
{
    return LoadLibraryA(BuildPath("TREELACE_DLL").c_str());
}

bool LibraryRegistration(const char* entry)
{
    using RegisterFn = HRESULT(STDAPICALLTYPE*)();
    HMODULE library = LoadTreelace();
    if (!library)
        return false;
    auto call = ExportOf<RegisterFn>(library, entry);
    // A null `call` gives false, and so does any result but S_OK, S_FALSE included.
    bool done = call && call() == S_OK;
    // Comes after the call, as the function's code lives in the library.
    FreeLibrary(library);
    return done;
}

void PumpThreadMessages()
{
    MSG msg;
    // A WM_QUIT is taken out of the queue as well, and nothing here acts on it.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs, DWORD stepMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        // Tested before the clock, so the condition is checked at least once with a timeout of 0,
        // and once more after the last sleep.
        if (condition())
            return true;
        // The unsigned difference holds when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 0x20, or 32 ms.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // With a bare Sleep, messages for this thread's windows would wait, and a thread that
        // sends one would block.
        PumpThreadMessages();
        Sleep(stepMs);
    }
}

int ThreadCountOfProcess(DWORD processId)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    // -1 tells a failed snapshot from a count of 0.
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == processId)
            ++count;
    CloseHandle(snapshot);
    return count;
}

bool DeleteRegistryTree(HKEY root, const char* path)
{
    HKEY key;
    // A missing key counts as deleted, so clean-up can run when there is nothing to remove.
    if (RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return true;
    char child[256];
    for (;;) {
        DWORD size = sizeof child;
        // The index stays 0 because each deletion moves the next subkey to the front; a rising
        // index would skip some. The size is set anew each round, as the call overwrites it with
        // the name's length.
        if (RegEnumKeyExA(key, 0, child, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        std::string sub = std::string(path) + "\\" + child;
        // Index 0 would return the same subkey forever if it cannot be deleted. After the break,
        // deleting this key fails because it still has a child, and that carries the failure up to
        // the caller.
        if (!DeleteRegistryTree(root, sub.c_str()))
            break;
    }
    RegCloseKey(key);
    return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}

bool ReadRegistryString(HKEY root, const char* path, const char* name, std::string& value)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[2048];
    // One byte is held back for the terminator added below, since the registry may hold a string
    // without one. A value of more than 2047 bytes gives false and leaves `value` as it was.
    DWORD size = sizeof buffer - 1, type = 0;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return false;
    buffer[size] = 0;
    value = buffer;
    return true;
}

bool RegistryKeyExists(HKEY root, const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void DeleteRegistryValue(HKEY root, const char* path, const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return;
    RegDeleteValueA(key, name);
    RegCloseKey(key);
}

namespace {

// Wide, so that names outside the ANSI code page go too.
void RemoveTreeWide(const std::wstring& path)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            // These entries are the folder itself and its parent; following them would leave the
            // tree or never end.
            if (name == L"." || name == L"..")
                continue;
            std::wstring child = path + L"\\" + name;
            // A read-only file cannot be deleted, so the attributes are reset first. The directory
            // test below uses those found by the search, which this does not change.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTreeWide(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(search, &found));
        // An open search can keep the folder from being removed, so it is closed before
        // RemoveDirectoryW.
        FindClose(search);
    }
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryW(path.c_str());
}

} // namespace

void RemoveTree(const std::string& path)
{
    RemoveTreeWide(WideFromAnsi(path));
}

std::string FreshFixtureFolder(const std::string& name)
{
    // CreateDirectoryA makes one level at a time, so the parent comes first; if it exists already,
    // the call fails and changes nothing.
    CreateDirectoryA("C:\\treelace-tests", nullptr);
    std::string path = "C:\\treelace-tests\\" + name;
    // Clears what an earlier run left under the same name.
    RemoveTree(path);
    CreateDirectoryA(path.c_str(), nullptr);
    return path;
}

void WriteFile(const std::string& path, const std::string& contents)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, contents.data(), DWORD(contents.size()), &written, nullptr);
    CloseHandle(file);
}

std::string ReadWholeFile(const std::string& path)
{
    std::string contents;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return contents;
    char chunk[65536];
    DWORD read = 0;
    // At the end of the file the read succeeds with 0 bytes, which ends the loop. A failed read
    // ends it too, and what was read so far is returned.
    while (::ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read)
        contents.append(chunk, read);
    CloseHandle(file);
    return contents;
}

std::string RectText(const RECT& rect)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

std::string SaveScreenshot(const std::string& name)
{
    std::string folder = BuildPath("TREELACE_BUILD") + "\\screenshots";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + "\\" + name + ".bmp";

    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A positive height makes the rows run from the bottom up, the only order ScreenImage::Load
    // accepts.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    // GDI may batch its drawing; the copy has to be finished before `bits` is read directly.
    GdiFlush();

    // The padding that ScreenImage::Load reckons with: 1366 pixels take 4098 bytes and a stride of
    // 4100.
    DWORD stride = ((width * 3 + 3) & ~3);
    DWORD imageBytes = stride * height;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    // There is no colour table at 24 bits, so the pixels start right after the headers, at 14 + 40
    // = 54.
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageBytes;
    info.bmiHeader.biSizeImage = imageBytes;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written;
        ::WriteFile(file, &header, sizeof header, &written, nullptr);
        ::WriteFile(file, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
        ::WriteFile(file, bits, imageBytes, &written, nullptr);
        CloseHandle(file);
    }
    // Deleting the bitmap frees `bits` too, so it waits until the file is written. It was selected
    // out of the DC above because a selected bitmap cannot be deleted.
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return path;
}

namespace {

DWORD WINAPI WatchdogThread(void* parameter)
{
    // The seconds travel in the pointer itself, so no memory has to outlive StartWatchdog.
    Sleep(DWORD(reinterpret_cast<INT_PTR>(parameter)) * 1000);
    // Runs before the process is ended, because the debugger needs it alive; the end can therefore
    // come later than the given seconds.
    PrintThreadStacks("watchdog: the test hung");
    std::fprintf(stderr, "watchdog: ending the process\n");
    std::fflush(stderr);
    // TerminateProcess, not ExitProcess: a hung test may hold the loader lock or a damaged heap
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

} // namespace

void StartWatchdog(int seconds)
{
    HANDLE thread = CreateThread(nullptr, 0, WatchdogThread, reinterpret_cast<void*>(INT_PTR(seconds)), 0, nullptr);
    // Closing the handle does not stop the thread. Nothing cancels it: when a test finishes in
    // time, the sleeping thread goes with the process.
    if (thread)
        CloseHandle(thread);
}

#include "base/module_state.h"
#include "server/module_attach.h"

void AttachLibraryCode()
{
    static bool attached = false;
    // The flag has no lock, so first calls must not come from two threads at once.
    if (attached)
        return;
    attached = true;
    // The code is linked into the program, so the program's own module stands where the DLL's
    // would. It is set first, so that ModuleAttach finds it in place.
    ModuleInstance = GetModuleHandleA(nullptr);
    ModuleAttach();
}
