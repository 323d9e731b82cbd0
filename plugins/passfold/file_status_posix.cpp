// File status on POSIX systems.
#include "plugins/passfold/file_status.h"

#include <sys/stat.h>

int file_status(const char *path, FileStatus *status)
{
    struct stat found;
    if (stat(path, &found) != 0)
        return -1;
    status->seconds = static_cast<int64_t>(found.st_mtim.tv_sec);
    status->nanoseconds = static_cast<int32_t>(found.st_mtim.tv_nsec);
    status->size = static_cast<uint64_t>(found.st_size);
    return 0;
}
