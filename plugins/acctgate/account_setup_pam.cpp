// The set-up checks on Linux: groups through NSS, the PAM service's file
// in the folders PAM reads.
#include "plugins/acctgate/account_setup.h"

#include "common/memory.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>

namespace {

const char pam_service[] = "acctgate";

// The folders PAM reads a service's file from, in its own order; without
// the file it runs the service "other" instead.
const char *const pam_service_folders[] = {"/etc/pam.d", "/usr/lib/pam.d"};

// Look-up buffers start here and double on ERANGE up to the cap.
const size_t lookup_buffer_start = 1024;
const size_t lookup_buffer_cap = 1 << 20;

// Returns 1 when path names an existing file or folder.
int path_exists(const char *path)
{
    struct stat status;
    return stat(path, &status) == 0;
}

} // namespace

// Group names are looked up with their case, so no other case is found.
AccountPresence account_group_presence(const char *group, char *real_name, size_t name_size)
{
    if (name_size > 0)
        real_name[0] = '\0';
    if (group == nullptr)
        return ACCOUNT_UNKNOWN;
    size_t size = lookup_buffer_start;
    for (;;) {
        char *buffer = static_cast<char *>(xmalloc(size));
        struct group entry;
        struct group *found = nullptr;
        int status = getgrnam_r(group, &entry, buffer, size, &found);
        xrelease(buffer);
        // Some NSS sources say "no such group" with an error number.
        if (status == 0 || status == ENOENT || status == ESRCH)
            return found != nullptr ? ACCOUNT_PRESENT : ACCOUNT_MISSING;
        if (status != ERANGE || size >= lookup_buffer_cap)
            return ACCOUNT_UNKNOWN;
        size *= 2;
    }
}

// pam_wrapper (PAM_WRAPPER=1) gives PAM the services of its own folder
// instead of the system's; the check follows it so that it sees what PAM
// sees. Without any service folder PAM reads /etc/pam.conf, which is not
// looked into: the answer is then "cannot tell".
AccountPresence account_service_presence(char *where, size_t size)
{
    if (size > 0)
        where[0] = '\0';
    const char *wrapper = getenv("PAM_WRAPPER");
    const char *wrapper_folder = getenv("PAM_WRAPPER_SERVICE_DIR");
    const char *const *folders = pam_service_folders;
    size_t folder_count = sizeof pam_service_folders / sizeof pam_service_folders[0];
    if (wrapper != nullptr && strcmp(wrapper, "1") == 0 && wrapper_folder != nullptr) {
        folders = &wrapper_folder;
        folder_count = 1;
    }

    int any_folder = 0;
    for (size_t i = 0; i < folder_count; i++) {
        if (!path_exists(folders[i]))
            continue;
        any_folder = 1;
        char path[4096];
        int length = snprintf(path, sizeof path, "%s/%s", folders[i], pam_service);
        if (length < 0 || static_cast<size_t>(length) >= sizeof path)
            return ACCOUNT_UNKNOWN;
        if (path_exists(path))
            return ACCOUNT_PRESENT;
    }
    if (!any_folder)
        return ACCOUNT_UNKNOWN;
    snprintf(where, size, "%s/%s", folders[0], pam_service);
    return ACCOUNT_MISSING;
}
