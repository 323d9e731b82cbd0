/*
 * Builds markup in a buffer the caller owns, one append at a time. Formatted markup and attributes
 * go in whole or not at all: a failed append is taken back to the old end and sets cut. From then
 * on appends do nothing, so no later part can follow a gap.
 */
#include "statwell/piece_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "statwell/html_escape.h"

void piece_start(PieceBuffer *piece, char *buffer, size_t size)
{
    piece->text = buffer;
    piece->size = size;
    piece->cut = 0;
    buffer[0] = '\0';
}

void piece_markup(PieceBuffer *piece, const char *format, ...)
{
    if (piece->cut)
        return;
    size_t used = strlen(piece->text);
    va_list args;
    va_start(args, format);
    int wanted = vsnprintf(piece->text + used, piece->size - used, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted: with 10 of 16 bytes used, 5 more fit, but 6 would
    // leave no room for the terminator.
    if (wanted < 0 || used + static_cast<size_t>(wanted) >= piece->size) {
        piece->text[used] = '\0';
        piece->cut = 1;
    }
}

void piece_attribute(PieceBuffer *piece, const char *before, const char *value, const char *after)
{
    if (piece->cut)
        return;
    size_t used = strlen(piece->text);
    if (!(append_bounded(piece->text, piece->size, before) && html_escape_append(piece->text, piece->size, value) &&
          append_bounded(piece->text, piece->size, after))) {
        piece->text[used] = '\0';
        piece->cut = 1;
    }
}

// Unlike the other appends, a failed one is not taken back here.
void piece_text(PieceBuffer *piece, const char *text)
{
    if (!piece->cut && !html_escape_append(piece->text, piece->size, text))
        piece->cut = 1;
}
