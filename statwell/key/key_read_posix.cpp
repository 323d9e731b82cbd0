// POSIX back end of reading the key: the folder opened first, the key by
// its name in it with O_NOFOLLOW and O_NONBLOCK, both judged by fstat of
// what was opened.
#include "statwell/key/key_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/describe_errno.h"
#include "common/text.h"
#include "statwell/key/key_folder_posix.h"

namespace {

// The outcome for a failed open: the system's text into detail.
KeyReadResult open_failure(int number, KeyReadResult refused, char *detail, size_t size)
{
    errno = number;
    copy_bounded(detail, describe_errno(), size);
    if (number == ENOENT || number == ENOTDIR)
        return key_read_missing;
    if (number == EACCES || number == EPERM)
        return refused;
    if (number == ELOOP)
        return key_read_link;
    return key_read_failed;
}

// What a file that is not a regular one is, for the page.
const char *kind_of(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Judges the opened key: a regular file of root or the running account
// that no one else may read or write, and that its group may not write.
KeyReadResult judge_file(const struct stat *file, char *detail, size_t size)
{
    unsigned mode = static_cast<unsigned>(file->st_mode & 07777);
    if (S_ISDIR(file->st_mode)) {
        errno = EISDIR;
        copy_bounded(detail, describe_errno(), size);
        return key_read_failed;
    }
    if (!S_ISREG(file->st_mode)) {
        copy_bounded(detail, kind_of(file->st_mode), size);
        return key_read_not_regular;
    }
    if (file->st_uid != 0 && file->st_uid != geteuid()) {
        append_format(detail, size, "it belongs to uid %lu, neither root nor the account statwell runs as",
                      static_cast<unsigned long>(file->st_uid));
        return key_read_unprotected;
    }
    if (mode & (S_IROTH | S_IWOTH | S_IXOTH)) {
        append_format(detail, size, "mode %04o gives every account access to it", mode);
        return key_read_unprotected;
    }
    if (mode & S_IWGRP) {
        append_format(detail, size, "mode %04o lets its group write it", mode);
        return key_read_unprotected;
    }
    return key_read_done;
}

// Reads up to size bytes; the count, or -1 with errno set.
ssize_t read_all(int file, unsigned char *bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(file, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

KeyReadResult key_read(const char *path, unsigned char *bytes, size_t size, size_t *count, char *detail,
                       size_t detail_size)
{
    *count = 0;
    copy_bounded(detail, "", detail_size);
    char name[256];
    int folder = key_folder_open(path, name, sizeof name);
    if (folder < 0)
        return open_failure(errno, key_read_folder_closed, detail, detail_size);
    // The name's own status first, a link not followed: a link is refused
    // whatever it points at, and the folder is judged for the key's owner.
    struct stat named;
    struct stat holder;
    KeyReadResult result = key_read_done;
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0) {
        result = open_failure(errno, key_read_folder_closed, detail, detail_size);
    } else if (S_ISLNK(named.st_mode)) {
        copy_bounded(detail, "a symbolic link", detail_size);
        result = key_read_link;
    } else if (fstat(folder, &holder) != 0) {
        result = open_failure(errno, key_read_failed, detail, detail_size);
    } else if (!key_folder_protected(&holder, path, named.st_uid, detail, detail_size)) {
        result = key_read_folder_open;
    }
    int file = -1;
    if (result == key_read_done) {
        file = openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (file < 0)
            result = open_failure(errno, key_read_no_permission, detail, detail_size);
    }
    struct stat opened;
    if (result == key_read_done && fstat(file, &opened) != 0)
        result = open_failure(errno, key_read_failed, detail, detail_size);
    if (result == key_read_done)
        result = judge_file(&opened, detail, detail_size);
    if (result == key_read_done) {
        ssize_t got = read_all(file, bytes, size);
        if (got < 0)
            result = open_failure(errno, key_read_failed, detail, detail_size);
        else
            *count = static_cast<size_t>(got);
    }
    if (file >= 0)
        close(file);
    close(folder);
    return result;
}
