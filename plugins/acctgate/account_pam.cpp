// The account layer on Linux: the logon is a PAM transaction of the service
// "acctgate" (authentication, then the account's own checks), the groups
// are those NSS gives for the user. Every call is reentrant: one PAM handle
// per logon, the _r forms of the NSS look-ups, nothing kept between calls.
#include "plugins/acctgate/account.h"

#include "common/memory.h"
#include "common/wipe_secret.h"
#include "plugins/acctgate/nss_lookup.h"

#include <security/pam_appl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

const char pam_service[] = "acctgate";

// The PAM conversation: answers every password prompt (the prompt without
// echo) with the password in data and nothing else; a prompt with echo
// fails the conversation, messages to show get no answer. PAM frees the
// answers with free(), so they come from the C library's own allocator.
int answer_password_prompt(int count, const struct pam_message **messages,
                           struct pam_response **responses, void *data)
{
    if (count <= 0 || messages == nullptr || responses == nullptr)
        return PAM_CONV_ERR;
    const char *password = static_cast<const char *>(data);
    struct pam_response *answers =
        static_cast<struct pam_response *>(calloc(static_cast<size_t>(count), sizeof *answers));
    if (answers == nullptr)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; i++) {
        int style = messages[i]->msg_style;
        if (style == PAM_ERROR_MSG || style == PAM_TEXT_INFO)
            continue;
        char *copy = style == PAM_PROMPT_ECHO_OFF ? strdup(password) : nullptr;
        if (copy == nullptr) {
            for (int j = 0; j < i; j++) {
                if (answers[j].resp != nullptr) {
                    wipe_secret(answers[j].resp, strlen(answers[j].resp));
                    free(answers[j].resp);
                }
            }
            free(answers);
            return style == PAM_PROMPT_ECHO_OFF ? PAM_BUF_ERR : PAM_CONV_ERR;
        }
        answers[i].resp = copy;
    }
    *responses = answers;
    return PAM_SUCCESS;
}

// What a passwd look-up by name needs, and finds.
struct UserQuery {
    const char *name;
    struct passwd *entry;
    struct passwd *found;
};

int user_by_name(void *context, char *buffer, size_t size)
{
    UserQuery *query = static_cast<UserQuery *>(context);
    return getpwnam_r(query->name, query->entry, buffer, size, &query->found);
}

// Looks up the passwd entry of name into entry, with its strings in *buffer
// (the caller releases it). Returns 0, or -1 when there is none or it
// cannot be read.
int find_user(const char *name, struct passwd *entry, char **buffer)
{
    UserQuery query = {name, entry, nullptr};
    if (nss_lookup(user_by_name, &query, buffer) != 0)
        return -1;
    if (query.found != nullptr)
        return 0;
    xrelease(*buffer);
    *buffer = nullptr;
    return -1;
}

// What a group look-up by number needs, and finds.
struct GroupQuery {
    gid_t gid;
    struct group entry;
    struct group *found;
};

int group_by_id(void *context, char *buffer, size_t size)
{
    GroupQuery *query = static_cast<GroupQuery *>(context);
    return getgrgid_r(query->gid, &query->entry, buffer, size, &query->found);
}

// Returns a copy of the name of group gid, or null when it has none.
char *group_name(gid_t gid)
{
    GroupQuery query = {};
    query.gid = gid;
    char *buffer = nullptr;
    if (nss_lookup(group_by_id, &query, &buffer) != 0)
        return nullptr;
    char *name = query.found != nullptr && query.found->gr_name != nullptr ? xstrdup(query.found->gr_name) : nullptr;
    xrelease(buffer);
    return name;
}

// Fills gids with the group ids of user: primary first, then the others.
// Returns the count, or -1 when the list cannot be read. The caller
// releases *gids.
int group_ids(const char *user, gid_t primary, gid_t **gids)
{
    int room = 32;
    for (int attempt = 0; attempt < 8; attempt++) {
        *gids = static_cast<gid_t *>(xcalloc(room, sizeof **gids));
        int count = room;
        if (getgrouplist(user, primary, *gids, &count) >= 0)
            return count;
        xrelease(*gids);
        *gids = nullptr;
        // The list was too long: count now holds the length it needs.
        room = count > room ? count : room * 2;
    }
    return -1;
}

} // namespace

int account_logon(const char *user, const char *domain, const char *password, AccountLogon *logon)
{
    logon->token = nullptr;
    if (user == nullptr || user[0] == '\0' || password == nullptr)
        return 0;

    // Accounts of this machine, and user principal names (no domain), go by
    // the name as given, others as DOMAIN\user.
    char pam_user[2 * 256 + 2];
    int length = domain == nullptr || strcmp(domain, ".") == 0
                     ? snprintf(pam_user, sizeof pam_user, "%s", user)
                     : snprintf(pam_user, sizeof pam_user, "%s\\%s", domain, user);
    if (length < 0 || static_cast<size_t>(length) >= sizeof pam_user)
        return 0;

    struct pam_conv conversation = {answer_password_prompt, const_cast<char *>(password)};
    pam_handle_t *handle = nullptr;
    int status = pam_start(pam_service, pam_user, &conversation, &handle);
    if (status != PAM_SUCCESS) {
        if (handle != nullptr)
            pam_end(handle, status);
        return 0;
    }
    status = pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS)
        status = pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    pam_end(handle, status);
    return status == PAM_SUCCESS;
}

// A PAM transaction leaves nothing behind for the group check.
void account_release_logon(AccountLogon *logon)
{
    logon->token = nullptr;
}

// The groups come from NSS, whatever the logon was.
int account_local_groups(const char *whole_user, const AccountLogon *, AccountGroups *groups)
{
    groups->entries = nullptr;
    groups->count = 0;
    if (whole_user == nullptr)
        return -1;

    struct passwd entry;
    char *buffer = nullptr;
    if (find_user(whole_user, &entry, &buffer) != 0)
        return -1;
    gid_t primary = entry.pw_gid;
    xrelease(buffer);

    gid_t *gids = nullptr;
    int count = group_ids(whole_user, primary, &gids);
    if (count < 0)
        return -1;

    // Ids without a group entry have no name that could match; they are left out.
    char **names = static_cast<char **>(xcalloc(count, sizeof *names));
    unsigned long named = 0;
    for (int i = 0; i < count; i++) {
        char *name = group_name(gids[i]);
        if (name != nullptr)
            names[named++] = name;
    }
    xrelease(gids);
    groups->entries = names;
    groups->count = named;
    return 0;
}

int account_groups_include(const AccountGroups *groups, const char *group)
{
    if (groups == nullptr || groups->entries == nullptr || group == nullptr)
        return 0;
    char **names = static_cast<char **>(groups->entries);
    for (unsigned long i = 0; i < groups->count; i++) {
        if (strcmp(names[i], group) == 0)
            return 1;
    }
    return 0;
}

void account_release_groups(AccountGroups *groups)
{
    if (groups == nullptr || groups->entries == nullptr)
        return;
    char **names = static_cast<char **>(groups->entries);
    for (unsigned long i = 0; i < groups->count; i++)
        xrelease(names[i]);
    xrelease(names);
    groups->entries = nullptr;
    groups->count = 0;
}
