// Building one piece of HTML in a fixed buffer. Markup goes in whole or not
// at all, so a cut never leaves a tag or an attribute value open; text goes
// in escaped and may be cut, but only between whole characters or
// entities. After the first cut nothing more is added.
#ifndef STATWELL_PIECE_BUFFER_H
#define STATWELL_PIECE_BUFFER_H

#include <cstddef>
#include <cstring>

struct PieceBuffer {
    char *text;   // the buffer, always terminated
    size_t size;  // its size in bytes
    size_t used;  // length of the piece so far, below size
    int cut;      // set once something did not fit
};

// Copies length bytes between buffers that do not overlap. The short
// copies that pieces are made of (a tag, a table cell) are a few moves
// inline, two of them overlapping, instead of a call.
inline void piece_copy(char *to, const char *from, size_t length)
{
    if (length >= 16 && length <= 32) {
        memcpy(to, from, 16);
        memcpy(to + length - 16, from + length - 16, 16);
    } else if (length >= 8 && length < 16) {
        memcpy(to, from, 8);
        memcpy(to + length - 8, from + length - 8, 8);
    } else if (length >= 4 && length < 8) {
        memcpy(to, from, 4);
        memcpy(to + length - 4, from + length - 4, 4);
    } else if (length < 4) {
        for (size_t i = 0; i < length; i++)
            to[i] = from[i];
    } else {
        memcpy(to, from, length);
    }
}

// Empties the buffer and starts a new piece in it.
inline void piece_start(PieceBuffer *piece, char *buffer, size_t size)
{
    piece->text = buffer;
    piece->size = size;
    piece->used = 0;
    piece->cut = 0;
    buffer[0] = '\0';
}

// Appends length bytes of fixed markup, whole or not at all.
inline void piece_markup_bytes(PieceBuffer *piece, const char *markup, size_t length)
{
    if (piece->cut || length >= piece->size - piece->used) {
        piece->cut = 1;
        return;
    }
    piece_copy(piece->text + piece->used, markup, length);
    piece->used += length;
    piece->text[piece->used] = '\0';
}

// Appends fixed markup, whole or not at all. Inline, so that the length
// of a literal is known where it is called and the copy is a few moves.
inline void piece_literal(PieceBuffer *piece, const char *markup)
{
    piece_markup_bytes(piece, markup, strlen(markup));
}

// Keeps the last length bytes of the buffer for the closing markup that
// piece_close adds: what goes in meanwhile stops short of them, so a cut
// piece still ends with it. The kept bytes and a terminator must fit.
inline void piece_keep(PieceBuffer *piece, size_t length)
{
    piece->size -= length;
}

// Gives back the bytes that piece_keep kept, and appends the closing
// markup of that length in them, cut or not.
inline void piece_close(PieceBuffer *piece, const char *markup, size_t length)
{
    piece->size += length;
    piece_copy(piece->text + piece->used, markup, length);
    piece->used += length;
    piece->text[piece->used] = '\0';
}

// Appends formatted markup, whole or not at all.
void piece_markup(PieceBuffer *piece, const char *format, ...) __attribute__((format(printf, 2, 3)));

// Appends before, the escaped value and after, all three or none: for an
// attribute value such as a link, which must never be left open.
void piece_attribute(PieceBuffer *piece, const char *before, const char *value, const char *after);

// Appends the escaped text; an overlong text is cut between whole entities.
void piece_text(PieceBuffer *piece, const char *text);

// The same for length bytes of text that hold no NUL byte.
void piece_text_bytes(PieceBuffer *piece, const char *text, size_t length);

// Appends length bytes of text that hold no byte HTML gives a meaning
// (such as a number), as they stand; cut at the buffer's end like
// piece_text, which gives the same piece for such a text. Inline: table
// cells take this way.
inline void piece_plain_text(PieceBuffer *piece, const char *text, size_t length)
{
    if (piece->cut)
        return;
    size_t room = piece->size - 1 - piece->used;
    if (length > room) {
        length = room;
        piece->cut = 1;
    }
    piece_copy(piece->text + piece->used, text, length);
    piece->used += length;
    piece->text[piece->used] = '\0';
}

#endif
