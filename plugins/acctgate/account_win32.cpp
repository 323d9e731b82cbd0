// The account layer on Windows: a network logon with LogonUserW proves the
// password and gives a token, whose groups (the local ones, those of the
// domain, nested ones included) decide the membership through
// CheckTokenMembership with the group's SID. Texts arrive in UTF-8 (or the
// ANSI code page, see wide_text.h). The token lives from the logon to the
// end of the request's check and is closed then; nothing is kept between
// requests.
#include "plugins/acctgate/account.h"

#include <windows.h>

#include <cwchar>

#include "common/wipe_secret.h"
#include "plugins/acctgate/account_check.h"
#include "common/wide_text.h"

namespace {

// Buffers of the wide forms: account_text_max characters and a terminator.
enum { wide_size = account_text_max + 1 };

// Room for a SID (SECURITY_MAX_SID_SIZE) and for the names that come back.
enum { sid_size = 68, name_size = 256 };

// The SID of the local group named name, and its own name and domain as
// the system writes them. Returns 0, or -1 when there is none (a user, or
// a group of the domain, is no local group).
int look_up_local_group(const wchar_t *name, unsigned char *sid, wchar_t *real_name, wchar_t *real_domain)
{
    DWORD sid_room = sid_size;
    wchar_t domain[name_size];
    DWORD domain_room = name_size;
    SID_NAME_USE use;
    if (!LookupAccountNameW(nullptr, name, sid, &sid_room, domain, &domain_room, &use) || use != SidTypeAlias)
        return -1;
    DWORD name_room = name_size;
    domain_room = name_size;
    return LookupAccountSidW(nullptr, sid, real_name, &name_room, real_domain, &domain_room, &use) ? 0 : -1;
}

}  // namespace

int account_logon(const char *user, const char *domain, const char *password, AccountLogon *logon)
{
    logon->token = nullptr;
    if (user == nullptr || user[0] == '\0' || password == nullptr)
        return 0;
    wchar_t wide_user[wide_size];
    wchar_t wide_domain[wide_size];
    wchar_t wide_password[wide_size];
    int usable = wide_from_text(user, wide_user, wide_size) == 0 &&
                 (domain == nullptr || wide_from_text(domain, wide_domain, wide_size) == 0) &&
                 wide_from_text(password, wide_password, wide_size) == 0;
    HANDLE token = nullptr;
    // A null domain: the user is a user principal name (user@domain).
    BOOL accepted = usable && LogonUserW(wide_user, domain != nullptr ? wide_domain : nullptr, wide_password,
                                         LOGON32_LOGON_NETWORK, LOGON32_PROVIDER_DEFAULT, &token);
    wipe_secret(wide_password, sizeof wide_password);
    if (!accepted) {
        if (token != nullptr)
            CloseHandle(token);
        return 0;
    }
    logon->token = token;
    return 1;
}

void account_release_logon(AccountLogon *logon)
{
    if (logon->token != nullptr)
        CloseHandle(static_cast<HANDLE>(logon->token));
    logon->token = nullptr;
}

// The groups are those of the logon's token: nothing is listed, the token
// itself is what account_groups_include asks. A network logon's token is
// an impersonation token, as CheckTokenMembership wants it.
int account_local_groups(const char *, const AccountLogon *logon, AccountGroups *groups)
{
    groups->entries = nullptr;
    groups->count = 0;
    if (logon == nullptr || logon->token == nullptr)
        return -1;
    groups->entries = logon->token;
    groups->count = 1;
    return 0;
}

// The group's name must equal the system's own exactly, case counting
// (Windows itself would ignore case, the check does not; Init warns of a
// name that differs in case only), as "name" or "DOMAIN\name"; then the
// token decides.
int account_groups_include(const AccountGroups *groups, const char *group)
{
    if (groups == nullptr || groups->entries == nullptr || group == nullptr)
        return 0;
    wchar_t wide_group[wide_size];
    if (wide_from_text(group, wide_group, wide_size) != 0)
        return 0;
    unsigned char sid[sid_size];
    wchar_t real_name[name_size];
    wchar_t real_domain[name_size];
    if (look_up_local_group(wide_group, sid, real_name, real_domain) != 0)
        return 0;
    const wchar_t *backslash = wcschr(wide_group, L'\\');
    if (backslash == nullptr) {
        if (wcscmp(wide_group, real_name) != 0)
            return 0;
    } else {
        size_t domain_length = static_cast<size_t>(backslash - wide_group);
        if (wcslen(real_domain) != domain_length || wcsncmp(wide_group, real_domain, domain_length) != 0 ||
            wcscmp(backslash + 1, real_name) != 0)
            return 0;
    }
    BOOL member = FALSE;
    if (!CheckTokenMembership(static_cast<HANDLE>(groups->entries), sid, &member))
        return 0;
    return member != FALSE;
}

// The token belongs to the logon, which closes it.
void account_release_groups(AccountGroups *groups)
{
    if (groups == nullptr)
        return;
    groups->entries = nullptr;
    groups->count = 0;
}
