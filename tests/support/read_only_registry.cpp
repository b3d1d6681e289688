/*
 * Puts two functions in place of the advapi32 imports that create and open keys; each looks at the
 * rights asked for, then answers ERROR_ACCESS_DENIED or passes the call on unchanged. The
 * replacements belong to no object, so the constructor hands them the original functions and the
 * locked path through atomics shared by the whole file.
 */
#include "tests/support/read_only_registry.h"

#include <atomic>

namespace {

// One of these bits is enough for a refusal: KEY_ALL_ACCESS contains them, KEY_READ has none.
constexpr REGSAM ChangingRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | DELETE | WRITE_DAC
    | WRITE_OWNER;

using CreateKeyFunction = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, LPSECURITY_ATTRIBUTES, PHKEY,
                                        LPDWORD);
using OpenKeyFunction = LONG(WINAPI*)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY);

std::atomic<CreateKeyFunction> SystemCreateKey;
std::atomic<OpenKeyFunction> SystemOpenKey;
std::atomic<const char*> LockedPath;
std::atomic<int> RefusedRequests{ 0 };

bool Refused(HKEY root, LPCSTR path, REGSAM rights)
{
    if (!(rights & ChangingRights))
        return false;
    const char* locked = LockedPath;
    // A locked path matches only as the whole path under HKEY_CURRENT_USER, case aside. Its
    // subkeys, and the same key reached through an opened parent, pass. A null path skips this
    // test, so every key is locked.
    if (locked && (root != HKEY_CURRENT_USER || !path || lstrcmpiA(path, locked) != 0))
        return false;
    ++RefusedRequests;
    return true;
}

LONG WINAPI ReadOnlyCreateKey(HKEY root, LPCSTR path, DWORD reserved, LPSTR className, DWORD options, REGSAM rights,
                              LPSECURITY_ATTRIBUTES security, PHKEY key, LPDWORD disposition)
{
    if (Refused(root, path, rights))
        return ERROR_ACCESS_DENIED;
    return SystemCreateKey.load()(root, path, reserved, className, options, rights, security, key, disposition);
}

LONG WINAPI ReadOnlyOpenKey(HKEY root, LPCSTR path, DWORD options, REGSAM rights, PHKEY key)
{
    if (Refused(root, path, rights))
        return ERROR_ACCESS_DENIED;
    return SystemOpenKey.load()(root, path, options, rights, key);
}

} // namespace

ReadOnlyRegistry::ReadOnlyRegistry(const char* lockedPath)
    : create("advapi32.dll", "RegCreateKeyExA", reinterpret_cast<void*>(ReadOnlyCreateKey)),
      open("advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(ReadOnlyOpenKey))
{
    SystemCreateKey = reinterpret_cast<CreateKeyFunction>(create.Original());
    SystemOpenKey = reinterpret_cast<OpenKeyFunction>(open.Original());
    LockedPath = lockedPath;
    RefusedRequests = 0;
}

ReadOnlyRegistry::~ReadOnlyRegistry()
{
    LockedPath = nullptr;
}

int ReadOnlyRegistry::Refusals() const
{
    return RefusedRequests;
}
