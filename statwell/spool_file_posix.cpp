// POSIX back end of the spool: the C library's tmpfile, which creates the
// file in the system's temporary folder and unlinks it at once.
#include "statwell/spool_file.h"

#include <cerrno>
#include <cstring>

#include "common/text.h"

FILE *spool_file_create(char *error, size_t size)
{
    FILE *file = tmpfile();
    if (file == nullptr)
        copy_bounded(error, strerror(errno), size);
    return file;
}
