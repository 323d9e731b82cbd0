// POSIX back end of the key file: open with O_EXCL and
// O_NOFOLLOW, fchown and fchmod on the open file, link or rename into place.
#include "statwell/key_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/describe_errno.h"
#include "common/text.h"

namespace {

// The result for the current errno, its text in error.
KeyFileResult failure(char *error, size_t size)
{
    int number = errno;
    copy_bounded(error, describe_errno(), size);
    if (number == EEXIST)
        return key_file_exists;
    if (number == EACCES || number == EPERM || number == EROFS)
        return key_file_no_permission;
    return key_file_failed;
}

// The owner and group the key is given: user's, like's, or none (-1) to
// keep the running account's.
KeyFileResult find_owner(const char *user, const char *like, uid_t *uid, gid_t *gid, char *error, size_t size)
{
    *uid = static_cast<uid_t>(-1);
    *gid = static_cast<gid_t>(-1);
    if (user != nullptr) {
        struct passwd entry;
        struct passwd *found = nullptr;
        char buffer[4096];
        int status = getpwnam_r(user, &entry, buffer, sizeof buffer, &found);
        if (found == nullptr) {
            errno = status;
            copy_bounded(error, status != 0 ? describe_errno() : "no such user", size);
            return status != 0 ? key_file_failed : key_file_no_user;
        }
        *uid = found->pw_uid;
        *gid = found->pw_gid;
    } else if (like != nullptr) {
        struct stat old;
        if (lstat(like, &old) == 0) {
            *uid = old.st_uid;
            *gid = old.st_gid;
        }
    }
    return key_file_done;
}

// Makes the last folder of path when it is missing (mode 0755).
void make_folder(const char *path)
{
    char folder[4096];
    copy_bounded(folder, path, sizeof folder);
    char *slash = strrchr(folder, '/');
    if (slash == nullptr || slash == folder)
        return;
    *slash = '\0';
    mkdir(folder, 0755);  // a failure shows in the open that follows
}

}  // namespace

KeyFileResult key_file_create(const char *path, const unsigned char *bytes, size_t count, const char *user,
                              const char *like, char *error, size_t size)
{
    copy_bounded(error, "", size);
    uid_t uid;
    gid_t gid;
    KeyFileResult found = find_owner(user, like, &uid, &gid, error, size);
    if (found != key_file_done)
        return found;
    make_folder(path);
    int file = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400);
    if (file < 0)
        return failure(error, size);
    // Owner and mode before a byte is written; fchmod because the umask
    // could have taken the owner's read permission away.
    int ok = fchmod(file, 0400) == 0 && (uid == static_cast<uid_t>(-1) || fchown(file, uid, gid) == 0);
    size_t done = 0;
    while (ok && done < count) {
        ssize_t wrote = write(file, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            ok = 0;
        } else {
            done += static_cast<size_t>(wrote);
        }
    }
    ok = ok && fsync(file) == 0;
    KeyFileResult result = ok ? key_file_done : failure(error, size);
    if (close(file) != 0 && result == key_file_done)
        result = failure(error, size);
    if (result != key_file_done)
        unlink(path);
    return result;
}

KeyFileResult key_file_install(const char *from, const char *to, int replace, char *error, size_t size)
{
    copy_bounded(error, "", size);
    if (replace) {
        if (rename(from, to) != 0)
            return failure(error, size);
    } else {
        // A hard link never replaces what is there, and the key appears
        // whole or not at all.
        if (link(from, to) != 0)
            return failure(error, size);
        unlink(from);
    }
    return key_file_done;
}

int key_file_present(const char *path)
{
    struct stat status;
    return lstat(path, &status) == 0;
}

void key_file_remove(const char *path)
{
    unlink(path);
}
