#include "plugins/acctgate/account_check.h"

#include "common/text.h"
#include "plugins/acctgate/account.h"

#include <cstring>

namespace {

// The domain of this machine's own accounts.
const char local_domain[] = ".";

// Returns 1 when text is not null, not empty and at most account_text_max bytes.
int usable_text(const char *text)
{
    return text != nullptr && text[0] != '\0' && strnlen(text, account_text_max + 1) <= account_text_max;
}

// Splits user_string at its first backslash into domain and user name; a
// further backslash stays in the user name. Without a backslash the domain
// is "." and the user name the whole string, or, for a user principal name
// (user@domain), there is no domain (null is returned). Both buffers hold
// account_text_max + 1 bytes, enough for any part of a usable string.
// Returns domain, or null.
const char *split_user_string(const char *user_string, char *domain, char *user, size_t size)
{
    const char *backslash = strchr(user_string, '\\');
    if (backslash == nullptr) {
        copy_bounded(domain, local_domain, size);
        copy_bounded(user, user_string, size);
        return strchr(user_string, '@') != nullptr ? nullptr : domain;
    }
    size_t domain_length = static_cast<size_t>(backslash - user_string);
    if (domain_length >= size)
        domain_length = size - 1;
    memcpy(domain, user_string, domain_length);
    domain[domain_length] = '\0';
    copy_bounded(user, backslash + 1, size);
    return domain;
}

} // namespace

int account_check(const char *user_string, const char *password, const char *required_group)
{
    if (!usable_text(user_string) || password == nullptr || password[0] == '\0' ||
        !usable_text(required_group))
        return 0;

    char domain[account_text_max + 1];
    char user[account_text_max + 1];
    const char *logon_domain = split_user_string(user_string, domain, user, sizeof domain);

    AccountLogon logon = {nullptr};
    if (!account_logon(user, logon_domain, password, &logon))
        return 0;

    // The groups belong to the whole user string, domain prefix included;
    // an account of this machine written ".\name" goes by its bare name,
    // as the logon does.
    const char *group_user = logon_domain != nullptr && strcmp(domain, local_domain) == 0 ? user : user_string;
    AccountGroups groups = {nullptr, 0};
    int member = 0;
    if (account_local_groups(group_user, &logon, &groups) == 0) {
        member = account_groups_include(&groups, required_group);
        account_release_groups(&groups);
    }
    account_release_logon(&logon);
    return member;
}
