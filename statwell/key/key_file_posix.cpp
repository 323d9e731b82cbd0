// POSIX back end of the key file: everything from a descriptor of the
// folder and one of a private folder made in it (openat with O_EXCL and
// O_NOFOLLOW, fchown and fchmod on the open file, linkat or renameat into
// place), and the result checked by its identity after the step.
#include "statwell/key/key_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/describe_errno.h"
#include "common/text.h"
#include "statwell/key/key_folder.h"
#include "statwell/key/key_folder_posix.h"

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

// The uid and primary group of user: a name, else all digits for a uid
// (its group from the account when there is one, else none: -1).
KeyFileResult find_user(const char *user, uid_t *uid, gid_t *gid, char *error, size_t size)
{
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    int status = getpwnam_r(user, &entry, buffer, sizeof buffer, &found);
    if (found != nullptr) {
        *uid = found->pw_uid;
        *gid = found->pw_gid;
        return key_file_done;
    }
    unsigned long long number = 0;
    const char *end = read_whole_number(user, static_cast<uid_t>(-1) - 1ull, &number);
    if (end != nullptr && *end == '\0') {
        *uid = static_cast<uid_t>(number);
        *gid = static_cast<gid_t>(-1);
        if (getpwuid_r(*uid, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
            *gid = found->pw_gid;
        return key_file_done;
    }
    errno = status;
    copy_bounded(error, status != 0 ? describe_errno() : "no such user", size);
    return status != 0 ? key_file_failed : key_file_no_user;
}

// Makes the last folder of path when it is missing (mode 0755).
void make_folder(const char *path)
{
    char folder[4096];
    char name[256];
    if (key_path_split(path, folder, sizeof folder, name, sizeof name) == 0)
        mkdir(folder, 0755);  // a failure shows in the open that follows
}

// Writes the whole key into the new file, owner and mode set before a
// byte is written (fchmod too, since the umask could have taken the
// owner's read permission away), then flushes it.
int fill(int file, const unsigned char *bytes, size_t count, uid_t uid, gid_t gid)
{
    if (fchmod(file, 0400) != 0 || (uid != static_cast<uid_t>(-1) && fchown(file, uid, gid) != 0))
        return -1;
    size_t done = 0;
    while (done < count) {
        ssize_t wrote = write(file, bytes + done, count - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return -1;
        }
        done += static_cast<size_t>(wrote);
    }
    return fsync(file);
}

// Whether name in folder is, without following a link, the file made.
int is_made_file(int folder, const char *name, const struct stat *made)
{
    struct stat found;
    return fstatat(folder, name, &found, AT_SYMLINK_NOFOLLOW) == 0 && found.st_dev == made->st_dev &&
           found.st_ino == made->st_ino;
}

// Makes the private folder fresh_name in folder, mode 0700, and opens it;
// -1 with errno set on failure. Whoever else may write the folder can
// rename it or put another in its place, but cannot write into the one
// opened: it must be the running account's and closed to all others.
int open_private(int folder, const char *fresh_name)
{
    if (mkdirat(folder, fresh_name, 0700) != 0)
        return -1;
    int own = openat(folder, fresh_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (own >= 0 && (fstat(own, &status) != 0 || status.st_uid != geteuid() || (status.st_mode & 077) != 0)) {
        close(own);
        errno = EEXIST;
        return -1;
    }
    return own;
}

// Removes the private folder, when the name still leads to it.
void remove_private(int folder, const char *fresh_name, int own)
{
    unlinkat(own, "key", 0);
    struct stat named;
    struct stat opened;
    if (fstatat(folder, fresh_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && fstat(own, &opened) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        unlinkat(folder, fresh_name, AT_REMOVEDIR);
}

// The steps from the open folder on. The key is made in a private folder
// beside its place and moved from there through that folder's descriptor,
// so what is put in place is the file written, whatever else changes in
// the key's folder meanwhile.
KeyFileResult make_in(int folder, const char *path, const char *name, const char *fresh_name,
                      const unsigned char *bytes, size_t count, uid_t uid, gid_t gid, int replace, char *error,
                      size_t size)
{
    struct stat holder;
    if (fstat(folder, &holder) != 0)
        return failure(error, size);
    uid_t owner = uid != static_cast<uid_t>(-1) ? uid : geteuid();
    if (!key_folder_protected(&holder, path, owner, error, size))
        return key_file_folder_open;
    int own = open_private(folder, fresh_name);
    if (own < 0)
        return failure(error, size);
    int file = openat(own, "key", O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0400);
    KeyFileResult result = file >= 0 ? key_file_done : failure(error, size);
    struct stat made;
    if (result == key_file_done && (fill(file, bytes, count, uid, gid) != 0 || fstat(file, &made) != 0))
        result = failure(error, size);
    if (file >= 0 && close(file) != 0 && result == key_file_done)
        result = failure(error, size);
    // A hard link never replaces what is there, and the key appears whole
    // or not at all; a rename replaces the old key in one step.
    if (result == key_file_done &&
        (replace ? renameat(own, "key", folder, name) : linkat(own, "key", folder, name, 0)) != 0)
        result = failure(error, size);
    remove_private(folder, fresh_name, own);
    close(own);
    if (result == key_file_done && !is_made_file(folder, name, &made)) {
        append_format(error, size, "%s is not the key just made: another account changed it in its folder", path);
        return key_file_changed;
    }
    if (result == key_file_done)
        fsync(folder);  // the new name itself, on disk
    return result;
}

}  // namespace

KeyFileResult key_file_make(const char *path, const char *fresh, const unsigned char *bytes, size_t count,
                            const char *user, int replace, char *error, size_t size)
{
    copy_bounded(error, "", size);
    uid_t uid = static_cast<uid_t>(-1);
    gid_t gid = static_cast<gid_t>(-1);
    if (user != nullptr) {
        KeyFileResult found = find_user(user, &uid, &gid, error, size);
        if (found != key_file_done)
            return found;
    }
    make_folder(path);
    char name[256];
    int folder = key_folder_open(path, name, sizeof name);
    if (folder < 0)
        return failure(error, size);
    char fresh_name[256];
    copy_bounded(fresh_name, name, sizeof fresh_name);
    KeyFileResult result = key_file_done;
    if (!append_bounded(fresh_name, sizeof fresh_name, fresh)) {
        errno = ENAMETOOLONG;
        result = failure(error, size);
    }
    struct stat old;
    int present = fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (result == key_file_done && present && !replace) {
        errno = EEXIST;
        result = failure(error, size);
    }
    // The old key's account, unless it is no key file: a link or a FIFO
    // tells nothing of whom the key is for.
    if (result == key_file_done && present && user == nullptr && S_ISREG(old.st_mode)) {
        uid = old.st_uid;
        gid = old.st_gid;
    }
    if (result == key_file_done)
        result = make_in(folder, path, name, fresh_name, bytes, count, uid, gid, replace, error, size);
    close(folder);
    return result;
}
