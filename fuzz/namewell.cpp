// namewell's answers through a scripted resolver, and the dotted quads
// that choose between a reverse and a forward lookup:
//   - one call of the callback with one reply of at most 79 characters that
//     begins with its keyword; a line end only as its last character and no
//     other control byte;
//   - a query is looked up by address exactly when a reader of dotted quads
//     written apart from parse_dotted_quad accepts it, with that address;
//   - at most three lookups, a pause only after "try again" and never
//     after the last one.
// The input is the query up to its first NUL byte, then the script: per
// lookup an outcome byte, and for a found entry an address flag, four
// address bytes and the name up to the next NUL byte.
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/dotted_quad.h"
#include "fuzz/fuzz_check.h"
#include "plugins/namewell/resolver.h"
#include "plugins/plugin_api.h"
#include "tools/plugin_loader/kept_reply.h"

namespace {

const uint8_t *script;
size_t script_left;
std::vector<std::string> names;  // kept until the reply is read
int lookups;
int pauses;
int last_error;
bool last_was_reverse;
uint32_t last_address;

int next_byte(void)
{
    if (script_left == 0)
        return -1;
    script_left--;
    return *script++;
}

int play(ResolverEntry *entry)
{
    lookups++;
    int outcome = next_byte();
    static const int errors[] = {resolver_host_not_found, resolver_try_again, resolver_no_recovery, resolver_no_data,
                                 99};
    if (outcome < 0 || outcome % 6 != 0) {
        last_error = errors[outcome < 0 ? 0 : outcome % 6 - 1];
        return last_error;
    }
    last_error = 0;
    int flag = next_byte();
    uint32_t address = 0;
    for (int i = 0; i < 4; i++)
        address = address << 8 | static_cast<uint32_t>(next_byte() & 255);
    std::string name;
    for (int c = next_byte(); c > 0; c = next_byte())
        name.push_back(static_cast<char>(c));
    names.push_back(name);
    entry->name = names.back().c_str();
    entry->has_address = flag > 0 && flag % 2 == 1;
    entry->first_address = htonl(address);
    return 0;
}

}  // namespace

// The scripted resolver needs no start-up.
void resolver_prepare(void) {}

int resolver_lookup_name(const char *, ResolverEntry *entry)
{
    last_was_reverse = false;
    return play(entry);
}

int resolver_lookup_address(uint32_t address, ResolverEntry *entry)
{
    last_was_reverse = true;
    last_address = address;
    return play(entry);
}

void resolver_pause(unsigned milliseconds)
{
    FUZZ_CHECK(milliseconds == 1000);
    FUZZ_CHECK(last_error == resolver_try_again && lookups < 3);
    pauses++;
}

namespace {

// One number of a dotted quad: blanks, a sign, at most three significant
// digits, 0 to 255.
bool read_number(const std::string &text, size_t *at, int *value)
{
    size_t i = *at;
    while (i < text.size() && strchr(" \t\n\v\f\r", text[i]) && text[i] != '\0')
        i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    size_t digits = i;
    while (i < text.size() && text[i] == '0')
        i++;
    size_t significant = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        i++;
    if (i == digits || i - significant > 3)
        return false;
    int number = 0;
    for (size_t k = significant; k < i; k++)
        number = number * 10 + (text[k] - '0');
    if (negative && number != 0)
        return false;
    if (number > 255)
        return false;
    *value = number;
    *at = i;
    return true;
}

bool model_dotted_quad(const std::string &text, uint32_t *address)
{
    size_t at = 0;
    uint32_t value = 0;
    for (int k = 0; k < 4; k++) {
        if (k > 0) {
            if (at >= text.size() || text[at] != '.')
                return false;
            at++;
        }
        int number = 0;
        if (!read_number(text, &at, &number))
            return false;
        value = value << 8 | static_cast<uint32_t>(number);
    }
    if (at != text.size())
        return false;
    *address = htonl(value);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 512)
        return 0;
    std::string query;
    size_t i = 0;
    // Any byte but NUL: a query's control bytes must not reach the reply.
    for (; i < size && data[i] != 0; i++)
        query.push_back(static_cast<char>(data[i]));
    script = data + (i < size ? i + 1 : i);
    script_left = size - (i < size ? i + 1 : i);
    names.clear();
    lookups = pauses = 0;
    last_error = -1;

    KeptReply kept;
    FUZZ_CHECK(DNSLookup(query.c_str(), &kept, keep_reply) == 0);
    FUZZ_CHECK(kept.calls == 1);
    const std::string &reply = kept.text;
    FUZZ_CHECK(reply.size() <= 79);
    if (query == "$hello") {
        FUZZ_CHECK(reply == "$alive\n" && lookups == 0);
        return 0;
    }
    // An empty query names no host and is not looked up.
    if (query.empty()) {
        FUZZ_CHECK(reply == "$fail DNS Domain '' is invalid: Host not found (authoritative).\n" && lookups == 0);
        return 0;
    }
    FUZZ_CHECK(lookups >= 1 && lookups <= 3 && pauses == lookups - 1);
    uint32_t address = 0;
    bool reverse = model_dotted_quad(query, &address);
    uint32_t parsed = 0;
    FUZZ_CHECK(parse_dotted_quad(query.c_str(), &parsed) == reverse);
    FUZZ_CHECK(last_was_reverse == reverse);
    if (reverse)
        FUZZ_CHECK(last_address == address && parsed == address);

    const char *keywords[] = {"$name 0 ", "$addr 0 ", "$fail "};
    bool known = false;
    for (const char *keyword : keywords)
        known = known || reply.compare(0, strlen(keyword), keyword) == 0;
    FUZZ_CHECK(known);
    for (size_t k = 0; k < reply.size(); k++) {
        unsigned char c = reply[k];
        FUZZ_CHECK((c >= 0x20 && c != 0x7F) || (c == '\n' && k + 1 == reply.size()));
    }
    // The quoted query of a failure cannot end its quotes early: inside
    // them every quote and backslash is escaped, and the first quote not
    // escaped is followed by namewell's own words (or the reply's cut).
    if (reply.compare(0, 6, "$fail ") == 0) {
        size_t k = reply.find('\'') + 1;
        while (k < reply.size() && reply[k] != '\'')
            k += reply[k] == '\\' ? 2 : 1;
        if (k < reply.size()) {
            std::string rest = reply.substr(k);
            FUZZ_CHECK(rest == "' is unavailable.\n" || rest.compare(0, 13, "' is invalid:") == 0 ||
                       std::string("' is unavailable.\n").compare(0, rest.size(), rest) == 0 ||
                       std::string("' is invalid:").compare(0, rest.size(), rest) == 0);
        }
    }
    return 0;
}
