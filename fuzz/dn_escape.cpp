// DN escaping: a reader of RFC 4514 written apart from the escaper gets
// every escaped value back, unescaped specials never occur, a cut value is
// a whole-escape prefix of the value, and a bind DN is one "uid" component
// followed by the base.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "plugins/dirbind/bind_dn.h"
#include "plugins/dirbind/dn_escape.h"

namespace {

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads one attribute value of RFC 4514 from text at *at up to an unescaped
// ',' or '+' or the end; false when the text is not a valid value string.
bool read_value(const std::string &text, size_t *at, std::string *value)
{
    value->clear();
    size_t start = *at;
    size_t i = start;
    bool last_escaped = false;
    while (i < text.size() && text[i] != ',' && text[i] != '+') {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            if (i + 1 >= text.size())
                return false;
            char next = text[i + 1];
            int high = hex_digit(next);
            int low = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
            if (high >= 0 && low >= 0) {
                value->push_back(static_cast<char>(high * 16 + low));
                i += 3;
            } else if (strchr(" \"#+,;<=>\\", next) && next != '\0') {
                value->push_back(next);
                i += 2;
            } else {
                return false;
            }
            last_escaped = true;
            continue;
        }
        // Characters that must be escaped wherever they stand, and those
        // that must be escaped at the start or the end.
        if (c == '\0' || c == '"' || c == ';' || c == '<' || c == '>')
            return false;
        if (i == start && (c == ' ' || c == '#'))
            return false;
        value->push_back(static_cast<char>(c));
        last_escaped = false;
        i++;
    }
    if (!value->empty() && value->back() == ' ' && !last_escaped)
        return false;
    *at = i;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 400)
        return 0;
    size_t room = data[0] + 1u;  // 1 to 256 bytes
    std::string value(reinterpret_cast<const char *>(data + 1), size - 1);
    value = value.c_str();

    // A block of exactly the size given, so a write past it shows.
    char *destination = static_cast<char *>(malloc(room));
    destination[0] = '\0';
    int whole = dn_escape_value_append(destination, room, value.c_str());
    std::string escaped = destination;
    free(destination);
    FUZZ_CHECK(escaped.size() < room);
    size_t at = 0;
    std::string back;
    FUZZ_CHECK(read_value(escaped, &at, &back) || (!whole && !escaped.empty() && escaped.back() == ' '));
    if (whole) {
        FUZZ_CHECK(at == escaped.size());
        FUZZ_CHECK(back == value);
    } else {
        FUZZ_CHECK(value.compare(0, back.size(), back) == 0 && back.size() < value.size());
    }

    char dn[bind_dn_size];
    static const char base[] = "ou=people,o=example";
    if (build_bind_dn(dn, sizeof dn, value.c_str(), base)) {
        std::string text = dn;
        FUZZ_CHECK(text.compare(0, 4, "uid=") == 0);
        size_t after = 4;
        std::string user;
        FUZZ_CHECK(read_value(text, &after, &user));
        FUZZ_CHECK(user == value);
        FUZZ_CHECK(text.substr(after) == std::string(", ") + base);
    } else {
        FUZZ_CHECK(dn[0] == '\0');
    }
    return 0;
}
