// The one HTML escaper: & < > " ' become &amp; &lt; &gt; &quot; &#39;.
// Every variable text that statwell writes into a page goes through it.
#ifndef STATWELL_HTML_ESCAPE_H
#define STATWELL_HTML_ESCAPE_H

#include <cstddef>

// Appends the escaped text at position *used of destination (size bytes in
// all), moves *used past it and terminates. A cut falls only between whole
// characters or entities. Returns 1 when all of it fitted, 0 when it was
// cut. A null text is empty; *used must be below size.
int html_escape_at(char *destination, size_t size, size_t *used, const char *text);

// Writes the escaped text to standard output. A null text writes nothing.
void print_escaped(const char *text);

#endif
