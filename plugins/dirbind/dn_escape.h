// Escaping of one attribute value for the text form of a distinguished name
// (RFC 4514, section 2.4), so that outside text always stays one value of
// one component and never adds or changes components.
#ifndef PLUGINS_DIRBIND_DN_ESCAPE_H
#define PLUGINS_DIRBIND_DN_ESCAPE_H

#include <cstddef>

// Appends value, escaped, to the terminated text in destination (size bytes
// in all). A backslash goes before each of " + , ; < > \, before a leading
// blank or number sign and before a trailing blank; control bytes (1-31 and
// 127) become a backslash and two upper-case hex digits. Other bytes,
// UTF-8 included, pass as they are. An empty value appends nothing.
// Returns 1 when the whole escaped value fitted. Returns 0 when it did not:
// the destination then holds a cut value (terminated, no escape split) that
// must not be used as a name.
int dn_escape_value_append(char *destination, size_t size, const char *value);

#endif
