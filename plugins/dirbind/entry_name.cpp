/*
 * Folds an attribute's values one by one into a single outcome, where an exact match is final.
 */
#include "plugins/dirbind/entry_name.h"

#include <cstring>

#include "plugins/dirbind/directory_bind.h"

int entry_name_weigh(int found, const char *value, size_t value_length, const char *name)
{
    if (found == directory_name_matches)
        return found;
    size_t length = strlen(name);
    // Equal lengths are required first, so memcmp stays within both buffers.
    if (value_length == length && memcmp(value, name, length) == 0)
        return directory_name_matches;
    return directory_name_differs;
}
