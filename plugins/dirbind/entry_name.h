// The rule by which an entry's naming attribute names a user: its value
// must hold exactly the bytes the user gave, no case or blank folded.
#ifndef DIRBIND_ENTRY_NAME_H
#define DIRBIND_ENTRY_NAME_H

#include <cstddef>

// Weighs one value of the naming attribute: returns the outcome so far
// (found, a directory_name_* of directory_bind.h) updated by it, so that
// the first value makes an unread attribute one that differs, and a value
// of exactly name's bytes makes it match. A value holds any bytes, NULs
// included.
int entry_name_weigh(int found, const char *value, size_t value_length, const char *name);

#endif
