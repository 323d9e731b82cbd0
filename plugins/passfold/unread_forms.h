// The stored hashes of one load that have a form this build does not read,
// counted by form, for the lines that say each such form once. A form is
// named by its tag ("$y$", "{SSHA}") when the tag has a tag's shape, so no
// line shows more of a hash than that; every other text is "no known form".
#ifndef PLUGINS_PASSFOLD_UNREAD_FORMS_H
#define PLUGINS_PASSFOLD_UNREAD_FORMS_H

#include <cstddef>
#include <cstdint>

// Forms counted apart; the users of further ones are counted with the last.
enum { unread_forms_listed = 8, unread_form_tag_size = 12 };

// Start one zeroed ({}).
struct UnreadForms {
    int known;
    struct Form {
        char tag[unread_form_tag_size];  // "" for no known form
        uint32_t users;
    } forms[unread_forms_listed];
};

// Counts one hash (of length bytes) that no check of this build reads.
void unread_forms_add(UnreadForms *forms, const char *hash, size_t length);

// Says, for the file at path, one line per form counted: how many users of
// it are refused. A line that the last load of a file said too is not said
// again; no form at all clears them.
void unread_forms_say(const char *path, const UnreadForms &forms);

#endif
