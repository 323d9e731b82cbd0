// The rules of the password file's lines, applied to the whole text of the
// file at once.
#ifndef PLUGINS_PASSFOLD_PASSWORD_TEXT_H
#define PLUGINS_PASSFOLD_PASSWORD_TEXT_H

#include <cstddef>
#include <cstdint>

// Longest line text the file may have, not counting its line feed. A longer
// line is discarded whole, so no tail of it can pass for a line of its own.
enum { password_line_limit = 8191 };

// What one pass over the text found.
struct PasswordText {
    // Users found: pairs "name\0hash\0" packed at the start of the text.
    uint32_t users;
    // Bytes the packed pairs take.
    size_t packed_bytes;
    // Lines that could not be used: a name without a hash (or only
    // separators), and lines over password_line_limit.
    uint32_t without_hash;
    uint32_t overlong;
};

// Parses the length bytes at text (with one writable byte after them) and
// packs the name and hash of every usable line, in file order, at the start
// of text, overwriting it. A UTF-8 byte order mark at the start is skipped.
// Lines end at a line feed; one that starts with "#", a blank, a tab or a
// carriage return and an empty line are ignored; the text of a line ends
// at its first NUL byte. Fields are split at ":", carriage return and line
// feed, a run of separators counting as one and leading ones skipped; the
// first field is the name, the second the hash, further ones are ignored.
// Each packed hash is also handed to take_hash, with its length and
// context, in file order; it stays in place as long as the text does.
void parse_password_text(char *text, size_t length, PasswordText *found,
                         void (*take_hash)(const char *hash, size_t length, void *context), void *context);

#endif
