// The one HTML escaper: & < > " ' become &amp; &lt; &gt; &quot; &#39;.
// Every variable text that statwell writes into a page goes through it.
#ifndef STATWELL_HTML_ESCAPE_H
#define STATWELL_HTML_ESCAPE_H

#include <cstddef>

// The bytes that the escaper replaces by entities; every other byte goes
// out as it is.
constexpr char html_special_chars[] = "&<>\"'";

// The length of the longest entity: the most bytes that one byte becomes.
enum { html_longest_entity = 6 };

// Appends the escaped text at position *used of destination (size bytes in
// all), moves *used past it and terminates. A cut falls only between whole
// characters or entities. Returns 1 when all of it fitted, 0 when it was
// cut. A null text is empty; *used must be below size.
int html_escape_at(char *destination, size_t size, size_t *used, const char *text);

// The same for length bytes of text, which hold no NUL byte.
int html_escape_bytes(char *destination, size_t size, size_t *used, const char *text, size_t length);

#endif
