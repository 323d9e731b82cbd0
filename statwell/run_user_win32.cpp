#include "statwell/run_user.h"

#include <windows.h>

#include <cstdio>

// DOMAIN\name of the process token's account, as icacls and --make-key
// take it: an IIS pool identity is "IIS APPPOOL\DefaultAppPool", where the
// bare name alone would resolve to nothing. The bare name when the
// account's SID cannot be looked up.
const char *run_user_name(void)
{
    static char name[600];
    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD needed = 0;
        BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed);
        CloseHandle(token);
        char account[257];
        char domain[257];
        DWORD account_size = sizeof account;
        DWORD domain_size = sizeof domain;
        SID_NAME_USE use;
        if (ok &&
            LookupAccountSidA(nullptr, reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, account, &account_size, domain,
                              &domain_size, &use) &&
            account[0] != '\0') {
            if (domain[0] != '\0')
                snprintf(name, sizeof name, "%s\\%s", domain, account);
            else
                snprintf(name, sizeof name, "%s", account);
            return name;
        }
    }
    DWORD size = sizeof name;
    if (!GetUserNameA(name, &size) || name[0] == '\0')
        return nullptr;
    return name;
}
