// The password file's line rules over the whole text, packing in place.
#include "plugins/passfold/password_text.h"

#include <cstring>

namespace {

// Kinds of the bytes of a line's text: a field separator, a byte that ends the
// text (its line feed, a NUL, or the NUL put after the whole text), or an
// ordinary byte. The kinds let the field loops run without bounds: every
// line ends in a byte of the second kind.
enum LineByteKind : unsigned char { ordinary, separator, text_end };

struct LineByteKinds {
    LineByteKind of[256];
};

constexpr LineByteKinds make_line_byte_kinds()
{
    LineByteKinds t = {};
    t.of[static_cast<unsigned char>(':')] = separator;
    t.of[static_cast<unsigned char>('\r')] = separator;
    t.of[static_cast<unsigned char>('\n')] = text_end;
    t.of[0] = text_end;
    return t;
}

constexpr LineByteKinds line_byte_kinds = make_line_byte_kinds();

inline LineByteKind kind_of(char c)
{
    return line_byte_kinds.of[static_cast<unsigned char>(c)];
}

// Comments, indented lines and empty lines are ignored whole.
int is_ignored_line(char first)
{
    return first == '#' || first == ' ' || first == '\t' || first == '\n' || first == '\r';
}

// The next field from *cursor on: separators before it skipped, a field
// never empty, nothing past the end of the line's text. Returns its start
// and stores its end, or null when none is left; the cursor moves past the
// field.
const char *next_line_field(const char **cursor, const char **field_end)
{
    const char *start = *cursor;
    while (kind_of(*start) == separator)
        start++;
    if (kind_of(*start) == text_end) {
        *cursor = start;
        return nullptr;
    }
    const char *stop = start;
    while (kind_of(*stop) == ordinary)
        stop++;
    *cursor = stop;
    *field_end = stop;
    return start;
}

const char byte_order_mark[] = "\xEF\xBB\xBF";

} // namespace

void parse_password_text(char *text, size_t length, PasswordText *found,
                         void (*take_hash)(const char *hash, size_t length, void *context), void *context)
{
    memset(found, 0, sizeof *found);
    const char *position = text;
    const char *end = text + length;
    const size_t mark_length = sizeof byte_order_mark - 1;
    if (length >= mark_length && memcmp(text, byte_order_mark, mark_length) == 0)
        position += mark_length;

    // The packed pairs never overtake the line being read: a pair takes the
    // name, the hash and two terminators, and the line held the name, at
    // least one separator and the hash, then a line feed or the end of the
    // text (where the spare byte takes the last terminator).
    char *packed = text;
    text[length] = '\0';
    while (position < end) {
        const char *line_feed = static_cast<const char *>(memchr(position, '\n', end - position));
        const char *line_end = line_feed != nullptr ? line_feed : end;
        const char *next_line = line_feed != nullptr ? line_feed + 1 : end;
        size_t line_length = static_cast<size_t>(line_end - position);
        if (line_length > password_line_limit) {
            found->overlong++;
            position = next_line;
            continue;
        }
        if (line_length == 0 || is_ignored_line(*position)) {
            position = next_line;
            continue;
        }
        const char *cursor = position;
        const char *name_end = nullptr, *hash_end = nullptr;
        const char *name = next_line_field(&cursor, &name_end);
        const char *hash = name != nullptr ? next_line_field(&cursor, &hash_end) : nullptr;
        position = next_line;
        if (hash == nullptr) {
            found->without_hash++;
            continue;
        }
        size_t name_length = static_cast<size_t>(name_end - name);
        size_t hash_length = static_cast<size_t>(hash_end - hash);
        memmove(packed, name, name_length);
        packed[name_length] = '\0';
        memmove(packed + name_length + 1, hash, hash_length);
        packed[name_length + 1 + hash_length] = '\0';
        take_hash(packed + name_length + 1, hash_length, context);
        packed += name_length + hash_length + 2;
        found->users++;
    }
    found->packed_bytes = static_cast<size_t>(packed - text);
}
