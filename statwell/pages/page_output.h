// The page's output buffer: everything after the CGI header block (the
// page head, the menu, the report, the footer, a passed-through document)
// goes through it, and leaves in large writes, each of the size that
// standard output takes whole (standard_output.h), rather than through the
// C library's stream line by line. The C library's stream carries only the
// CGI header block: what it holds goes out first.
#ifndef STATWELL_PAGE_OUTPUT_H
#define STATWELL_PAGE_OUTPUT_H

#include <cstddef>

// The most room that one request may ask for: one rendered line.
enum { page_output_largest_room = 4096 };

// No write is larger than this; pipes are enlarged to it where the system
// allows. The buffer holds one such write and one more room.
enum { page_output_largest_write = 1 << 20 };

// A page of at most this many bytes (a menu, a form, most reports) leaves
// in one write at its end, and standard output is never asked its size:
// a pipe of the common systems holds it whole, and one that holds less
// only makes the write wait for the reader. A pipe is enlarged only for a
// page that outgrows it.
enum { page_output_small_page = 1 << 16 };

struct PageOutput {
    char buffer[page_output_largest_write + page_output_largest_room];
    size_t used;        // below write_size
    size_t write_size;  // 0 at first; small_page + 1 until standard output is asked, then its answer
    int failure;        // the error number of a failed write, which ends the writing; 0 while none
    int asked;          // whether standard output was asked for its write size
};

extern PageOutput page_output;

// Writes out everything the buffer holds. Every page ends with it.
void page_output_flush(void);

// Writes out everything the buffer and the C library's stream hold; the
// run ends with it. Returns 0 when the whole response was written, else
// the error number of the write that failed (standard_output.h): EPIPE
// when the web server went away, ETIMEDOUT when it took nothing for the
// reply time-out.
int page_output_finish(void);

// Writes out whole pieces of write_size; keeps the rest. Writes nothing,
// and asks standard output nothing, while the page is a small one.
void page_output_write_pieces(void);

// Returns room for size bytes (at most the buffer's size) at the end of
// the buffer; page_output_add counts what was put there. Room for
// page_output_largest_room bytes is always left, since page_output_add
// writes out whole pieces once the buffer holds one; for more, what the
// buffer holds is written out first.
inline char *page_output_room(size_t size)
{
    if (size > sizeof page_output.buffer - page_output.used)
        page_output_flush();
    return page_output.buffer + page_output.used;
}

// Adds the first length bytes of the room to the page; writes out whole
// pieces of the buffer once it holds enough.
inline void page_output_add(size_t length)
{
    page_output.used += length;
    if (page_output.used >= page_output.write_size)
        page_output_write_pieces();
}

// Adds length bytes to the page.
void page_output_bytes(const char *bytes, size_t length);

// Adds the text to the page; a null text adds nothing.
void page_output_text(const char *text);

// Adds the text HTML-escaped (html_escape.h); a null text adds nothing.
void page_output_escaped(const char *text);

#endif
