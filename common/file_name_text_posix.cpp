/*
 * Hands environment values and arguments through unchanged, without copying them.
 */
#include "common/file_name_text.h"

#include <cstdlib>

const char *environment_file_name(const char *name)
{
    return getenv(name);
}

char **command_line_file_names(int, char **argv)
{
    return argv;
}
