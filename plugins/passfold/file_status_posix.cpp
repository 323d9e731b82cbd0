// File status on POSIX systems.
#include "plugins/passfold/file_status.h"

#include <sys/stat.h>

int file_modification_time(const char *path, int64_t *seconds)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return 0;
    *seconds = static_cast<int64_t>(status.st_mtime);
    return 1;
}
