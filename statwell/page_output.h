// The page's output buffer. The body of a report page is built straight
// into it and leaves in large writes, each of the size that standard
// output takes whole (standard_output.h), rather than through the C
// library's stream line by line. Bytes written to stdout before go out
// first; a caller that writes to stdout after it flushes it first.
#ifndef STATWELL_PAGE_OUTPUT_H
#define STATWELL_PAGE_OUTPUT_H

#include <cstddef>

// The most room that one request may ask for: one rendered line.
enum { page_output_largest_room = 4096 };

// Returns room for size bytes (at most page_output_largest_room) at the
// end of the buffer; page_output_add counts what was put there.
char *page_output_room(size_t size);

// Adds the first length bytes of the room to the page; writes out whole
// pieces of the buffer once it holds enough.
void page_output_add(size_t length);

// Writes out everything the buffer holds.
void page_output_flush(void);

#endif
