#include "statwell/run_user.h"

#include <windows.h>

#include <cstdio>

#include "common/wide_text.h"

// DOMAIN\name of the process token's account, as icacls and --make-key
// take it: an IIS pool identity is "IIS APPPOOL\DefaultAppPool", where the
// bare name alone would resolve to nothing. The bare name when the
// account's SID cannot be looked up. In UTF-8, as the pages are and as
// --make-key reads it.
const char *run_user_name(void)
{
    static char name[600];
    HANDLE token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
        DWORD needed = 0;
        BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &needed);
        CloseHandle(token);
        wchar_t account[257];
        wchar_t domain[257];
        DWORD account_size = sizeof account / sizeof account[0];
        DWORD domain_size = sizeof domain / sizeof domain[0];
        SID_NAME_USE use;
        char account_text[3 * 257];
        char domain_text[3 * 257];
        if (ok &&
            LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER *>(buffer)->User.Sid, account, &account_size,
                              domain, &domain_size, &use) &&
            account[0] != L'\0' && text_from_wide(account, account_text, sizeof account_text) == 0 &&
            text_from_wide(domain, domain_text, sizeof domain_text) == 0) {
            if (domain_text[0] != '\0')
                snprintf(name, sizeof name, "%s\\%s", domain_text, account_text);
            else
                snprintf(name, sizeof name, "%s", account_text);
            return name;
        }
    }
    wchar_t wide[257];
    DWORD size = sizeof wide / sizeof wide[0];
    if (!GetUserNameW(wide, &size) || wide[0] == L'\0' || text_from_wide(wide, name, sizeof name) != 0)
        return nullptr;
    return name;
}
