// Finding the one entry a search filter names.
#include "plugins/dirbind/directory_search.h"

#include <cstring>

#include "common/memory.h"
#include "common/text.h"

namespace {

// Two entries are enough to know the name is not unique.
const int entries_asked = 2;

}  // namespace

int directory_find_entry(DirectoryLink *link, const char *base, const char *filter, char *dn, size_t size)
{
    copy_bounded(dn, "", size);
    int entries = 0;
    char *first_dn = nullptr;
    DirectorySearchStatus status = directory_search_subtree(link, base, filter, entries_asked, &entries, &first_dn);
    int found = directory_search_failed;
    if (status == directory_search_size_exceeded)
        found = directory_found_many;
    else if (status == directory_search_done)
        found = entries == 0 ? directory_found_none : entries == 1 ? directory_found_one : directory_found_many;
    if (found == directory_found_one) {
        if (first_dn == nullptr || strlen(first_dn) >= size)
            found = directory_search_failed;
        else
            copy_bounded(dn, first_dn, size);
    }
    xrelease(first_dn);
    return found;
}
