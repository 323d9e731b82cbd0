// The account layer on Windows: a network logon with LogonUserA proves the
// password, NetUserGetLocalGroups lists the local groups of the user,
// directly and through domain groups, as wide names. Nothing is kept
// between calls; the token serves only as proof and is closed at once.
#include "plugins/acctgate/account.h"

#include <windows.h>

#include <lm.h>

#include "plugins/acctgate/account_check.h"

namespace {

// Buffers of the wide forms: account_text_max characters and a terminator.
enum { wide_size = account_text_max + 1 };

// The wide form of text (the system's ANSI code page) in wide, which holds
// wide_size characters. Returns 0, or -1 when the text does not fit or
// convert.
int to_wide(const char *text, wchar_t *wide)
{
    wide[0] = L'\0';
    int converted = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, wide_size);
    wide[wide_size - 1] = L'\0';
    return converted > 0 ? 0 : -1;
}

}  // namespace

int account_logon(const char *user, const char *domain, const char *password)
{
    if (user == nullptr || user[0] == '\0' || domain == nullptr || password == nullptr)
        return 0;
    HANDLE token = nullptr;
    BOOL accepted = LogonUserA(user, domain, password, LOGON32_LOGON_NETWORK, LOGON32_PROVIDER_DEFAULT, &token);
    if (token != nullptr)
        CloseHandle(token);
    return accepted != FALSE;
}

int account_local_groups(const char *whole_user, AccountGroups *groups)
{
    groups->entries = nullptr;
    groups->count = 0;
    wchar_t wide_user[wide_size];
    if (whole_user == nullptr || to_wide(whole_user, wide_user) != 0)
        return -1;
    LPBYTE buffer = nullptr;
    DWORD read = 0;
    DWORD total = 0;
    NET_API_STATUS status =
        NetUserGetLocalGroups(nullptr, wide_user, 0, LG_INCLUDE_INDIRECT, &buffer, MAX_PREFERRED_LENGTH, &read, &total);
    if (status != NERR_Success) {
        if (buffer != nullptr)
            NetApiBufferFree(buffer);
        return -1;
    }
    groups->entries = buffer;
    groups->count = read;
    return 0;
}

// The names are compared as wide text, exactly: Windows itself would
// ignore case, the check does not.
int account_groups_include(const AccountGroups *groups, const char *group)
{
    if (groups == nullptr || groups->entries == nullptr || group == nullptr)
        return 0;
    wchar_t wide_group[wide_size];
    if (to_wide(group, wide_group) != 0)
        return 0;
    const LOCALGROUP_USERS_INFO_0 *names = static_cast<const LOCALGROUP_USERS_INFO_0 *>(groups->entries);
    for (unsigned long i = 0; i < groups->count; i++) {
        if (names[i].lgrui0_name != nullptr && wcscmp(names[i].lgrui0_name, wide_group) == 0)
            return 1;
    }
    return 0;
}

void account_release_groups(AccountGroups *groups)
{
    if (groups == nullptr || groups->entries == nullptr)
        return;
    NetApiBufferFree(groups->entries);
    groups->entries = nullptr;
    groups->count = 0;
}
