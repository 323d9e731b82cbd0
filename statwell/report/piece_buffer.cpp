/*
 * Appends formatted markup, attributes and escaped text to a PieceBuffer. Each public call does
 * nothing once cut is set, and sets it when its own content does not fit. Markup and attributes
 * are then taken back to the old length, while text keeps the part that fitted.
 */
#include "statwell/report/piece_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "statwell/pages/html_escape.h"

namespace {

// Appends length bytes of markup when they fit with the terminator;
// returns 0, leaving the piece as it was, when they do not.
int append_whole(PieceBuffer *piece, const char *markup, size_t length)
{
    // Equality fails too, because of the terminator: with size 10 and used 7, two bytes fit but
    // three do not.
    if (length >= piece->size - piece->used)
        return 0;
    memcpy(piece->text + piece->used, markup, length);
    piece->used += length;
    piece->text[piece->used] = '\0';
    return 1;
}

}  // namespace

void piece_markup(PieceBuffer *piece, const char *format, ...)
{
    if (piece->cut)
        return;
    va_list args;
    va_start(args, format);
    int wanted = vsnprintf(piece->text + piece->used, piece->size - piece->used, format, args);
    va_end(args);
    // vsnprintf returns the length the full output needs, so a result that reaches the room left
    // means truncation, and the partial markup is cut off again at used.
    if (wanted < 0 || static_cast<size_t>(wanted) >= piece->size - piece->used) {
        piece->text[piece->used] = '\0';
        piece->cut = 1;
    } else {
        piece->used += static_cast<size_t>(wanted);
    }
}

void piece_attribute(PieceBuffer *piece, const char *before, const char *value, const char *after)
{
    if (piece->cut)
        return;
    size_t start = piece->used;
    if (!(append_whole(piece, before, strlen(before)) &&
          html_escape_at(piece->text, piece->size, &piece->used, value) &&
          append_whole(piece, after, strlen(after)))) {
        // An earlier part may already be in the buffer when a later one fails, so all of them are
        // undone.
        piece->used = start;
        piece->text[start] = '\0';
        piece->cut = 1;
    }
}

void piece_text(PieceBuffer *piece, const char *text)
{
    if (!piece->cut && !html_escape_at(piece->text, piece->size, &piece->used, text))
        piece->cut = 1;
}

void piece_text_bytes(PieceBuffer *piece, const char *text, size_t length)
{
    if (!piece->cut && !html_escape_bytes(piece->text, piece->size, &piece->used, text, length))
        piece->cut = 1;
}
