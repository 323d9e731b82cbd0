// POSIX back end of the file of ended sessions: read with open and read,
// writers in turn under flock on PATH.lock, a replacement renamed into
// place after fsync.
#include "statwell/request/session_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"

namespace {

// Writes "STEP PATH: REASON" into error (size bytes) for the errno given.
void describe_failure(const char *step, const char *path, int code, char *error, size_t size)
{
    snprintf(error, size, "%s %s: %s", step, path, strerror(code));
}

// PATH with the suffix, into name (size bytes). Returns 1 when it fitted.
int path_with(const char *path, const char *suffix, char *name, size_t size)
{
    // snprintf returns the length the whole name needs, without its terminator, so a result equal
    // to size already means a cut name. With 4096 bytes, a path of 4090 plus ".lock" needs 4095
    // and fits; a path of 4091 does not.
    return snprintf(name, size, "%s%s", path, suffix) < static_cast<int>(size);
}

enum { name_size = 4096 };

}  // namespace

SessionFileRead session_file_read(const char *path, char **bytes, size_t *count, char *error, size_t size)
{
    *bytes = nullptr;
    *count = 0;
    copy_bounded(error, "", size);
    int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        // A missing folder gives ENOENT too. The error text stays empty here, since absence is not
        // reported as a failure.
        if (errno == ENOENT)
            return session_file_absent;
        describe_failure("open", path, errno, error, size);
        return session_file_unreadable;
    }
    // One read gives the whole of a file that Log out keeps small; the
    // buffer grows only for a larger one.
    size_t capacity = 8192;
    char *buffer = static_cast<char *>(xmalloc(capacity + 1));
    size_t used = 0;
    for (;;) {
        // A full buffer must grow before the next read: asking for 0 bytes would return 0 and pass
        // for the end of the file. A file of exactly 8192 bytes fills the buffer, doubles it to
        // 16384, and only then meets its end.
        if (used == capacity) {
            capacity *= 2;
            buffer = static_cast<char *>(xresize(buffer, capacity + 1));
        }
        ssize_t got = read(descriptor, buffer + used, capacity - used);
        if (got < 0 && errno == EINTR)
            continue;
        // A folder at PATH can be opened read-only but fails here, so it counts as unreadable, not
        // absent.
        if (got < 0) {
            // The reason is written before close and xrelease, which may change errno.
            describe_failure("read", path, errno, error, size);
            close(descriptor);
            xrelease(buffer);
            return session_file_unreadable;
        }
        if (got == 0)
            break;
        used += static_cast<size_t>(got);
    }
    close(descriptor);
    buffer[used] = '\0';
    *bytes = buffer;
    *count = used;
    return session_file_read_done;
}

int session_file_lock(const char *path, SessionLock *lock, char *error, size_t size)
{
    lock->handle = -1;
    char name[name_size];
    if (!path_with(path, ".lock", name, sizeof name)) {
        describe_failure("open", path, ENAMETOOLONG, error, size);
        return -1;
    }
    int descriptor = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        describe_failure("open", name, errno, error, size);
        return -1;
    }
    // The wait has no time limit; a signal that interrupts it only starts it again.
    while (flock(descriptor, LOCK_EX) != 0) {
        if (errno != EINTR) {
            describe_failure("flock", name, errno, error, size);
            close(descriptor);
            return -1;
        }
    }
    lock->handle = descriptor;
    return 0;
}

void session_file_unlock(SessionLock *lock)
{
    // 0 is a valid descriptor, so only negative handles are skipped. The reset to -1 makes a
    // second unlock harmless.
    if (lock->handle >= 0)
        close(static_cast<int>(lock->handle));  // closing gives the lock back
    lock->handle = -1;
}

int session_file_replace(const char *path, const char *bytes, size_t count, char *error, size_t size)
{
    char name[name_size];
    if (!path_with(path, ".new", name, sizeof name)) {
        describe_failure("open", path, ENAMETOOLONG, error, size);
        return -1;
    }
    // Every writer uses this same name, hence the need for the lock. O_TRUNC discards what an
    // interrupted run left behind.
    int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        describe_failure("open", name, errno, error, size);
        return -1;
    }
    size_t written = 0;
    while (written < count) {
        ssize_t put = write(descriptor, bytes + written, count - written);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as a full disk instead of being
        // retried forever.
        if (put <= 0) {
            describe_failure("write", name, put < 0 ? errno : ENOSPC, error, size);
            close(descriptor);
            unlink(name);
            return -1;
        }
        written += static_cast<size_t>(put);
    }
    // The bytes must reach the disk before the rename, or a crash could leave PATH naming
    // incomplete content.
    if (fsync(descriptor) != 0) {
        describe_failure("fsync", name, errno, error, size);
        close(descriptor);
        unlink(name);
        return -1;
    }
    if (close(descriptor) != 0) {
        describe_failure("close", name, errno, error, size);
        unlink(name);
        return -1;
    }
    // Both names share a folder, so the rename is atomic; a reader that already opened the old
    // file keeps reading it.
    if (rename(name, path) != 0) {
        describe_failure("rename", name, errno, error, size);
        unlink(name);
        return -1;
    }
    return 0;
}
