#include "statwell/pages/page_output.h"

#include <cstdio>
#include <cstring>

#include "statwell/pages/html_escape.h"
#include "statwell/proxy/run_limits.h"
#include "statwell/pages/standard_output.h"

PageOutput page_output;

namespace {

// Writes length bytes of the buffer, after whatever stdout holds. After a
// failed write nothing more is written: the page is lost past it, and
// its end would only make a cut page look whole.
void write_out(const char *bytes, size_t length)
{
    if (page_output.failure != 0)
        return;
    page_output.failure = standard_output_flush_stream();
    if (page_output.failure == 0)
        page_output.failure = standard_output_write(bytes, length, run_limits.reply_timeout);
}

}  // namespace

int page_output_finish(void)
{
    page_output_flush();
    if (page_output.failure == 0)
        page_output.failure = standard_output_flush_stream();
    return page_output.failure;
}

void page_output_write_pieces(void)
{
    if (!page_output.asked) {
        // Until the page outgrows a small one, nothing is written and
        // nothing asked; page_output_add comes back once it does.
        if (page_output.used <= page_output_small_page) {
            page_output.write_size = page_output_small_page + 1;
            return;
        }
        page_output.asked = 1;
        page_output.write_size = standard_output_write_size(page_output_largest_write);
        if (page_output.used < page_output.write_size)
            return;
    }
    size_t written = 0;
    while (page_output.used - written >= page_output.write_size) {
        write_out(page_output.buffer + written, page_output.write_size);
        written += page_output.write_size;
    }
    memmove(page_output.buffer, page_output.buffer + written, page_output.used - written);
    page_output.used -= written;
}

void page_output_flush(void)
{
    if (page_output.used > 0)
        write_out(page_output.buffer, page_output.used);
    page_output.used = 0;
}

void page_output_bytes(const char *bytes, size_t length)
{
    while (length > 0) {
        size_t most = page_output_largest_room;
        size_t piece = length < most ? length : most;
        memcpy(page_output_room(piece), bytes, piece);
        page_output_add(piece);
        bytes += piece;
        length -= piece;
    }
}

void page_output_text(const char *text)
{
    if (text != nullptr)
        page_output_bytes(text, strlen(text));
}

namespace {

// Bytes of text escaped at a time: all of them entities still fit a room.
const size_t escaped_piece = (page_output_largest_room - 1) / html_longest_entity;

}  // namespace

void page_output_escaped(const char *text)
{
    if (text == nullptr)
        return;
    for (size_t length = strlen(text); length > 0;) {
        size_t piece = length < escaped_piece ? length : escaped_piece;
        size_t used = 0;
        (void)html_escape_bytes(page_output_room(page_output_largest_room), page_output_largest_room, &used, text,
                                piece);  // always fits
        page_output_add(used);
        text += piece;
        length -= piece;
    }
}
