#include "administrator_check.h"

#include <windows.h>

namespace {

// The group list, read into a buffer of the size the token asks for: a user in
// many groups (domain accounts) has a list far beyond any fixed size. The
// caller frees it with LocalFree; null when it cannot be read.
TOKEN_GROUPS* TokenGroupsOfProcess()
{
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token))
        return nullptr;
    TOKEN_GROUPS* groups = nullptr;
    DWORD needed = 0;
    GetTokenInformation(token, TokenGroups, nullptr, 0, &needed);
    if (needed >= sizeof(TOKEN_GROUPS)) {
        // local memory is aligned for any record
        groups = static_cast<TOKEN_GROUPS*>(LocalAlloc(LMEM_FIXED, needed));
        if (groups && !GetTokenInformation(token, TokenGroups, groups, needed, &needed)) {
            LocalFree(groups);
            groups = nullptr;
        }
    }
    CloseHandle(token);
    return groups;
}

} // namespace

bool IsAdministrator()
{
    TOKEN_GROUPS* groups = TokenGroupsOfProcess();
    if (!groups)
        return false;

    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                  0, 0, 0, 0, 0, 0, &administrators)) {
        LocalFree(groups);
        return false;
    }

    // A deny-only group grants nothing (a restricted token, or the filtered
    // token of an administrator who has not elevated): counting it would let
    // the removal of the machine-wide keys fail while the user is told that
    // Treelace has been removed.
    bool found = false;
    for (DWORD i = 0; i < groups->GroupCount && !found; ++i)
        found = EqualSid(groups->Groups[i].Sid, administrators)
            && !(groups->Groups[i].Attributes & SE_GROUP_USE_FOR_DENY_ONLY);
    FreeSid(administrators);
    LocalFree(groups);
    return found;
}
