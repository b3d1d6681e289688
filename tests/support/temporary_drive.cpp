/*
 * Defines and removes a drive letter through requests to Wine's mount manager. Define translates
 * the folder into a Unix path, appends it to the fixed structure and checks the outcome with
 * GetDriveTypeA; Remove sends the structure alone, with DRIVE_NO_ROOT_DIR as its type. A non-zero
 * letter marks a drive that is still to be removed.
 */
#include "temporary_drive.h"

#include <cstring>
#include <vector>

namespace {

// The mount manager's request to define or remove a drive letter, as Wine's
// mount manager takes it (mingw-w64 does not declare it).
struct UnixDriveRequest {
    ULONG size;
    ULONG type;
    ULONG fileSystemType;
    DWORD serial;
    ULONGLONG unixDevice;
    WCHAR letter;
    // Counted in bytes from the start of the request to a string behind the structure; Define sets
    // only this one of the three offsets.
    USHORT mountPointOffset;
    USHORT deviceOffset;
    USHORT labelOffset;
};

constexpr DWORD DefineUnixDrive = 0x6DC080;   // CTL_CODE('m', 32, METHOD_BUFFERED, read | write)
constexpr wchar_t MountManager[] = L"\\\\.\\MountPointManager";

bool SendToMountManager(std::vector<char>& request)
{
    HANDLE manager = CreateFileW(MountManager, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (manager == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    BOOL done = DeviceIoControl(manager, DefineUnixDrive, request.data(), DWORD(request.size()), nullptr, 0,
                                &returned, nullptr);
    CloseHandle(manager);
    return done != FALSE;
}

std::string UnixPathOf(const std::string& windowsPath)
{
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    // Only Wine's kernel32 exports this function. On Windows the lookup gives null, the path stays
    // empty and Define returns false.
    auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName)
        return {};
    // Each byte becomes one wide character, so the path has to be plain ASCII.
    std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* unixPath = unixFileName(wide.c_str());
    if (!unixPath)
        return {};
    std::string path = unixPath;
    // Wine allocates the name on the process heap and leaves freeing it to the caller.
    HeapFree(GetProcessHeap(), 0, unixPath);
    return path;
}

} // namespace

bool TemporaryDrive::Define(char driveLetter, UINT type, const std::string& folder)
{
    Remove();
    std::string unixPath = UnixPathOf(folder);
    if (unixPath.empty())
        return false;
    // A path of 20 characters adds 21 bytes, terminator included; the zero fill covers the fields
    // not set below.
    std::vector<char> request(sizeof(UnixDriveRequest) + unixPath.size() + 1, 0);
    UnixDriveRequest* header = reinterpret_cast<UnixDriveRequest*>(request.data());
    header->size = ULONG(request.size());
    header->type = type;
    header->letter = WCHAR(driveLetter);
    header->mountPointOffset = USHORT(sizeof(UnixDriveRequest));
    std::memcpy(request.data() + sizeof(UnixDriveRequest), unixPath.c_str(), unixPath.size() + 1);
    if (!SendToMountManager(request))
        return false;
    // Set before the type check because Root() needs it, and so that a drive that came up with
    // another type is still removed.
    letter = driveLetter;
    return GetDriveTypeA(Root().c_str()) == type;
}

void TemporaryDrive::Remove()
{
    if (!letter)
        return;
    std::vector<char> request(sizeof(UnixDriveRequest), 0);
    UnixDriveRequest* header = reinterpret_cast<UnixDriveRequest*>(request.data());
    header->size = ULONG(request.size());
    header->type = DRIVE_NO_ROOT_DIR;
    header->letter = WCHAR(letter);
    SendToMountManager(request);
    letter = 0;
}
