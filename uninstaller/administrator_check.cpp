#include "administrator_check.h"

#include <windows.h>

namespace {

constexpr DWORD GroupBufferBytes = 1024;

bool TokenGroupsOfProcess(void* buffer, DWORD size)
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token))
        return false;
    DWORD needed = 0;
    BOOL read = GetTokenInformation(token, TokenGroups, buffer, size, &needed);
    CloseHandle(token);
    return read != FALSE;
}

} // namespace

bool IsAdministrator()
{
    alignas(TOKEN_GROUPS) BYTE buffer[GroupBufferBytes];
    if (!TokenGroupsOfProcess(buffer, sizeof buffer))
        return false;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                  0, 0, 0, 0, 0, 0, &administrators))
        return false;

    // A deny-only group grants nothing (a restricted token, or the filtered
    // token of an administrator who has not elevated): counting it would let
    // the removal of the machine-wide keys fail while the user is told that
    // Treelace has been removed.
    const auto* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer);
    bool found = false;
    for (DWORD i = 0; i < groups->GroupCount && !found; ++i)
        found = EqualSid(groups->Groups[i].Sid, administrators)
            && !(groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY);
    FreeSid(administrators);
    return found;
}
