// The file layer on POSIX systems.
#include "plugins/passfold/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int file_status(const char *path, FileStatus *status)
{
    struct stat found;
    if (stat(path, &found) != 0)
        return -1;
    status->device = static_cast<uint64_t>(found.st_dev);
    status->identity = static_cast<uint64_t>(found.st_ino);
    status->size = static_cast<uint64_t>(found.st_size);
    status->seconds = static_cast<int64_t>(found.st_mtim.tv_sec);
    status->nanoseconds = static_cast<int32_t>(found.st_mtim.tv_nsec);
    status->change_seconds = static_cast<int64_t>(found.st_ctim.tv_sec);
    status->change_nanoseconds = static_cast<int32_t>(found.st_ctim.tv_nsec);
    return 0;
}

// O_NONBLOCK keeps the open of a FIFO without a writer (or of a device that
// waits for a carrier) from blocking; a regular file reads as before with
// it, so it stays set.
FileOpenOutcome file_open_regular(const char *path, OpenedFile *file, uint64_t *size)
{
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
        return file_open_failed;
    struct stat found;
    if (fstat(descriptor, &found) != 0) {
        int saved = errno;
        close(descriptor);
        errno = saved;
        return file_open_failed;
    }
    if (!S_ISREG(found.st_mode)) {
        close(descriptor);
        return file_not_regular;
    }
    file->handle = descriptor;
    *size = static_cast<uint64_t>(found.st_size);
    return file_opened;
}

int64_t file_read(OpenedFile file, void *buffer, size_t size)
{
    for (;;) {
        ssize_t got = read(static_cast<int>(file.handle), buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

void file_close(OpenedFile file)
{
    close(static_cast<int>(file.handle));
}
