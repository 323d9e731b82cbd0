// Classifying a stored hash by its form and cost.
#include "plugins/passfold/hash_form.h"

#include <cstring>

#include "common/text.h"

#include "plugins/passfold/traditional_crypt.h"

namespace {

// Copies the bytes from start to end into field (size bytes), cut to fit.
void copy_field(char *field, size_t size, const char *start, const char *end)
{
    size_t length = static_cast<size_t>(end - start);
    if (length >= size)
        length = size - 1;
    memcpy(field, start, length);
    field[length] = '\0';
}

// The first "$" in start .. end, or end.
const char *next_dollar(const char *start, const char *end)
{
    const void *found = memchr(start, '$', static_cast<size_t>(end - start));
    return found != nullptr ? static_cast<const char *>(found) : end;
}

// A cost that cannot be read: the check refuses such a hash at once.
void mark_malformed(HashForm *form)
{
    copy_bounded(form->cost, "?", sizeof form->cost);
}

int is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// sha-crypt's cost from the text after "$5$" or "$6$": "rounds=" and the
// digits as stated, up to the "$" that must follow them, or the default
// "rounds=5000" where the hash states none. Checks differ in what they make
// of a count out of range or with leading zeros (clamped, or refused at
// once), so a count is never rewritten: each stated text is a cost of its
// own.
void sha_crypt_cost(const char *rest, const char *end, HashForm *form)
{
    const char prefix[] = "rounds=";
    const size_t prefix_length = sizeof prefix - 1;
    if (static_cast<size_t>(end - rest) < prefix_length || memcmp(rest, prefix, prefix_length) != 0) {
        copy_bounded(form->cost, "rounds=5000", sizeof form->cost);
        return;
    }
    const char *digits = rest + prefix_length;
    const char *digit = digits;
    while (digit < end && is_digit(*digit))
        digit++;
    if (digit == digits || digit == end || *digit != '$')
        mark_malformed(form);
    else
        copy_field(form->cost, sizeof form->cost, rest, digit);
}

// Sets the cost to the next count bytes from start, or "?" when fewer are left.
void fixed_cost(const char *start, const char *end, size_t count, HashForm *form)
{
    if (static_cast<size_t>(end - start) < count)
        mark_malformed(form);
    else
        copy_field(form->cost, sizeof form->cost, start, start + count);
}

}  // namespace

void hash_form_of(const char *hash, size_t length, HashForm *form)
{
    form->scheme[0] = '\0';
    form->cost[0] = '\0';
    const char *end = hash + length;
    // Routed by length as the check routes it: 13 characters are always
    // checked as the traditional form.
    if (length == traditional_crypt_size - 1)
        return;
    if (length > 0 && hash[0] == '$') {
        const char *close = next_dollar(hash + 1, end);
        const char *tag_end = close < end ? close + 1 : end;
        copy_field(form->scheme, sizeof form->scheme, hash, tag_end);
        const char *rest = tag_end;
        const char *field_end = next_dollar(rest, end);
        size_t id = static_cast<size_t>(close - hash - 1);
        const char *name = hash + 1;
        if (close == end) {
            mark_malformed(form);
        } else if (id == 2 && name[0] == '2' && name[1] >= 'a' && name[1] <= 'z') {
            // bcrypt: "$2b$10$": two digits, then "$".
            if (end - rest >= 3 && is_digit(rest[0]) && is_digit(rest[1]) && rest[2] == '$')
                copy_field(form->cost, sizeof form->cost, rest, rest + 2);
            else
                mark_malformed(form);
        } else if (id == 1 && (name[0] == '5' || name[0] == '6')) {
            sha_crypt_cost(rest, end, form);
        } else if ((id == 1 && name[0] == 'y') || (id == 2 && name[0] == 'g' && name[1] == 'y') ||
                   (id == 4 && memcmp(name, "sha1", 4) == 0)) {
            // yescrypt, gost-yescrypt: the parameter field; sha1crypt: its iterations.
            if (field_end == end)
                mark_malformed(form);
            else
                copy_field(form->cost, sizeof form->cost, rest, field_end);
        } else if (id == 1 && name[0] == '7') {
            // scrypt: N as one character, r and p as five each.
            fixed_cost(rest, end, 11, form);
        }
        return;
    }
    if (length > 0 && hash[0] == '{') {
        const void *close = memchr(hash, '}', length);
        const char *tag_end = close != nullptr ? static_cast<const char *>(close) + 1 : end;
        copy_field(form->scheme, sizeof form->scheme, hash, tag_end);
        return;
    }
    if (length > 0 && hash[0] == '_') {
        copy_bounded(form->scheme, "_", sizeof form->scheme);
        fixed_cost(hash + 1, end, 4, form);
        return;
    }
    copy_bounded(form->scheme, "?", sizeof form->scheme);
}

int hash_form_same(const HashForm &a, const HashForm &b)
{
    return strcmp(a.scheme, b.scheme) == 0 && strcmp(a.cost, b.cost) == 0;
}
