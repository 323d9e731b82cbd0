// The search filter of search-then-bind: the administrator's pattern with
// the user name put in as an assertion value (RFC 4515), so that a name can
// never change the filter's structure or widen what it matches.
#ifndef PLUGINS_DIRBIND_FILTER_ESCAPE_H
#define PLUGINS_DIRBIND_FILTER_ESCAPE_H

#include <cstddef>

// Room for a search filter.
enum { search_filter_size = 1024 };

// Appends value to the terminated text in destination (size bytes in all),
// with each of * ( ) \ and every byte above 0x7F written as a backslash and
// two lower-case hex digits. Returns 1 when the whole value fitted; 0 when
// it did not, and the destination then holds a cut value (no escape split)
// that must not be used.
int filter_escape_value_append(char *destination, size_t size, const char *value);

// Writes pattern into destination (size bytes) with every "%s" replaced by
// the escaped user; every other byte of the pattern is copied as it is.
// Returns 1 when it fitted whole; 0 when not, and the destination is "".
int build_search_filter(char *destination, size_t size, const char *pattern, const char *user);

#endif
