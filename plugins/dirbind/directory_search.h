// Finding the one entry a search filter names, over the directory layer's
// subtree search: what its answer means, for both back ends alike.
#ifndef PLUGINS_DIRBIND_DIRECTORY_SEARCH_H
#define PLUGINS_DIRBIND_DIRECTORY_SEARCH_H

#include <cstddef>

#include "plugins/dirbind/directory_bind.h"

// Outcomes of directory_find_entry.
enum {
    directory_search_failed = -1,
    directory_found_none = 0,
    directory_found_one = 1,
    directory_found_many = 2,
};

// Searches the subtree under base for entries matching filter and asks for
// no attributes. With exactly one, writes its DN into dn (size bytes) and
// returns directory_found_one; otherwise dn is "" and the result is
// directory_found_none, directory_found_many, or directory_search_failed
// (an error, or a DN that does not fit).
int directory_find_entry(DirectoryLink *link, const char *base, const char *filter, char *dn, size_t size);

#endif
