// The set-up checks on Linux: groups through NSS, the PAM service's file
// in the folders PAM reads, and whether pam_unix in its auth stack can read
// /etc/shadow.
#include "plugins/acctgate/account_setup.h"

#include "common/memory.h"
#include "plugins/acctgate/nss_lookup.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char pam_service[] = "acctgate";

// The folders PAM reads a service's file from, in its own order; without
// the file it runs the service "other" instead.
const char *const pam_service_folders[] = {"/etc/pam.d", "/usr/lib/pam.d"};

// The file of the local password hashes that pam_unix reads.
const char shadow_file[] = "/etc/shadow";

// Returns 1 when path names an existing file or folder.
int path_exists(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0;
}

// The folders PAM reads service files from, in its order: pam_wrapper
// (PAM_WRAPPER=1) gives PAM the services of its own folder instead of the
// system's, and the checks follow it so that they see what PAM sees.
void service_folders(const char *const **folders, size_t *count)
{
    static const char *wrapper_folder;
    const char *wrapper = getenv("PAM_WRAPPER");
    wrapper_folder = getenv("PAM_WRAPPER_SERVICE_DIR");
    if (wrapper != nullptr && strcmp(wrapper, "1") == 0 && wrapper_folder != nullptr) {
        *folders = &wrapper_folder;
        *count = 1;
    } else {
        *folders = pam_service_folders;
        *count = sizeof pam_service_folders / sizeof pam_service_folders[0];
    }
}

// Finds the file of service (a name, or an absolute path as an include may
// give) in the folders PAM reads. Returns 1 with its path in path (size
// bytes); 0 when there is none, with *any_folder saying whether any of the
// folders exists; -1 when a path does not fit.
int find_service_file(const char *service, char *path, size_t size, int *any_folder)
{
    *any_folder = 0;
    if (service[0] == '/') {
        *any_folder = 1;
        int length = snprintf(path, size, "%s", service);
        if (length < 0 || static_cast<size_t>(length) >= size)
            return -1;
        return path_exists(path);
    }
    const char *const *folders;
    size_t folder_count;
    service_folders(&folders, &folder_count);
    for (size_t i = 0; i < folder_count; i++) {
        if (!path_exists(folders[i]))
            continue;
        *any_folder = 1;
        int length = snprintf(path, size, "%s/%s", folders[i], service);
        if (length < 0 || static_cast<size_t>(length) >= size)
            return -1;
        if (path_exists(path))
            return 1;
    }
    return 0;
}

// Splits line into its blank-separated words, in place; returns how many
// (at most max). A "#" starts a comment.
size_t split_words(char *line, char **words, size_t max)
{
    size_t count = 0;
    char *c = line;
    for (;;) {
        while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r')
            c++;
        if (*c == '\0' || *c == '#' || count == max)
            return count;
        words[count++] = c;
        while (*c != '\0' && *c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
            c++;
        if (*c != '\0')
            *c++ = '\0';
    }
}

// Whether word names the module pam_unix, bare or as a path.
int is_pam_unix(const char *word)
{
    const char *name = strrchr(word, '/');
    return strcmp(name != nullptr ? name + 1 : word, "pam_unix.so") == 0;
}

enum { include_depth_limit = 8 };

// Whether the auth stack of service (its own lines, and the services it
// includes, to a bounded depth) calls pam_unix: 1, 0, or -1 when it cannot
// tell (no such file, includes too deep).
int auth_calls_pam_unix(const char *service, int depth)
{
    char path[4096];
    int any_folder;
    if (depth > include_depth_limit || find_service_file(service, path, sizeof path, &any_folder) != 1)
        return -1;
    FILE *file = fopen(path, "r");
    if (file == nullptr)
        return -1;
    int found = 0;
    char line[1024];
    while (found == 0 && fgets(line, sizeof line, file) != nullptr) {
        char *words[16];
        size_t count = split_words(line, words, sizeof words / sizeof words[0]);
        if (count >= 2 && strcmp(words[0], "@include") == 0) {
            found = auth_calls_pam_unix(words[1], depth + 1) == 1;
            continue;
        }
        if (count < 3 || (strcmp(words[0], "auth") != 0 && strcmp(words[0], "-auth") != 0))
            continue;
        if (strcmp(words[1], "include") == 0 || strcmp(words[1], "substack") == 0) {
            found = auth_calls_pam_unix(words[2], depth + 1) == 1;
            continue;
        }
        for (size_t i = 1; i < count && found == 0; i++)
            found = is_pam_unix(words[i]);
    }
    fclose(file);
    return found;
}

// The name of the user this process runs as, or its number.
void running_user(char *name, size_t size)
{
    uid_t uid = geteuid();
    char buffer[4096];
    struct passwd entry;
    struct passwd *found = nullptr;
    if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
        snprintf(name, size, "%s", found->pw_name);
    else
        snprintf(name, size, "%lu", static_cast<unsigned long>(uid));
}

} // namespace

namespace {

// What a group look-up by name needs, and finds.
struct GroupNameQuery {
    const char *name;
    struct group entry;
    struct group *found;
};

int group_by_name(void *context, char *buffer, size_t size)
{
    GroupNameQuery *query = static_cast<GroupNameQuery *>(context);
    return getgrnam_r(query->name, &query->entry, buffer, size, &query->found);
}

}  // namespace

// Group names are looked up with their case, so no other case is found.
AccountPresence account_group_presence(const char *group, char *real_name, size_t name_size)
{
    if (name_size > 0)
        real_name[0] = '\0';
    if (group == nullptr)
        return account_unknown;
    GroupNameQuery query = {};
    query.name = group;
    char *buffer = nullptr;
    int status = nss_lookup(group_by_name, &query, &buffer);
    xrelease(buffer);
    // Some NSS sources say "no such group" with an error number.
    if (status == 0 || status == ENOENT || status == ESRCH)
        return query.found != nullptr ? account_present : account_missing;
    return account_unknown;
}

// Without any service folder PAM reads /etc/pam.conf, which is not looked
// into: the answer is then "cannot tell".
AccountPresence account_service_presence(char *where, size_t size)
{
    if (size > 0)
        where[0] = '\0';
    char path[4096];
    int any_folder;
    int found = find_service_file(pam_service, path, sizeof path, &any_folder);
    if (found == 1)
        return account_present;
    if (found < 0 || !any_folder)
        return account_unknown;
    const char *const *folders;
    size_t folder_count;
    service_folders(&folders, &folder_count);
    snprintf(where, size, "%s/%s", folders[0], pam_service);
    return account_missing;
}

// The service PAM runs is acctgate's own, or "other" without it. pam_unix
// reads /etc/shadow itself when it can; when it cannot, its helper
// unix_chkpwd checks only the password of the user who runs it. A missing
// /etc/shadow (hashes in /etc/passwd) needs nothing.
AccountPresence account_hash_access(char *runner, size_t size, char *hashes, size_t hashes_size)
{
    if (size > 0)
        runner[0] = '\0';
    if (hashes_size > 0)
        hashes[0] = '\0';
    char path[4096];
    int any_folder;
    const char *service = find_service_file(pam_service, path, sizeof path, &any_folder) == 1 ? pam_service : "other";
    int calls = auth_calls_pam_unix(service, 0);
    if (calls != 1)
        return calls == 0 ? account_present : account_unknown;
    int file = open(shadow_file, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file >= 0) {
        close(file);
        return account_present;
    }
    if (errno != EACCES && errno != EPERM)
        return errno == ENOENT ? account_present : account_unknown;
    running_user(runner, size);
    snprintf(hashes, hashes_size, "%s", shadow_file);
    return account_missing;
}
