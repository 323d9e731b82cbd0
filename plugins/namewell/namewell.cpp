// namewell: the proxy's name lookup plug-in. DNSLookup answers a liveness
// probe, reverse lookups of dotted-quad IPv4 addresses and forward lookups of
// host names with one reply line ("$alive", "$name", "$addr", "$fail"),
// retrying while the resolver says to try again.
//
// Every reply is formatted in one process-wide 80-byte buffer, so a reply
// holds at most 79 characters and is cut there, line end and all; the next
// call overwrites it. One query at a time: the proxy never enters this
// plug-in from two threads at once.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/dotted_quad.h"
#include "common/sockets.h"
#include "common/text.h"
#include "plugins/namewell/resolver.h"
#include "plugins/plugin_api.h"

namespace {

char reply_buffer[80];
char address_piece[80];
// The query as a failure line quotes it; never longer than fits a reply.
char quoted_query[80];

const int lookup_attempts = 3;
const unsigned retry_pause_milliseconds = 1000;

// The reason given in the invalid-domain line for a lookup error.
const char *lookup_error_text(int error)
{
    switch (error) {
    case resolver_host_not_found:
        return "Host not found (authoritative)";
    case resolver_no_recovery:
        return "Non recoverable errors";
    case resolver_no_data:
        return "Valid name, no data record of requested type";
    default:
        return "Unknown DNS problem";
    }
}

// The length of text up to its first control byte (below 0x20, or 0x7F).
// A name from the resolver and the proxy's query are outside data: a line
// feed in either would split the reply into two lines, and other control
// bytes would reach the proxy's log, so both are cut there.
int printable_length(const char *text)
{
    int length = 0;
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c >= 0x20 && *c != 0x7f; c++)
        length++;
    return length;
}

// Fills quoted_query with the query as a failure line shows it between
// single quotes: cut before its first control byte, with a backslash before
// each quote and backslash of its own, so a query cannot close the quotes
// early and seem to say more. At most room bytes are kept, the room the
// line leaves before its 79th character, so the reply's own cut never
// splits an escape.
void quote_query(const char *query, size_t room)
{
    if (room >= sizeof quoted_query)
        room = sizeof quoted_query - 1;
    int shown = printable_length(query);
    size_t used = 0;
    for (int i = 0; i < shown; i++) {
        char c = query[i];
        size_t escaped = c == '\'' || c == '\\';
        if (used + 1 + escaped > room)
            break;
        if (escaped)
            quoted_query[used++] = '\\';
        quoted_query[used++] = c;
    }
    quoted_query[used] = '\0';
}

// Formats the failure line for the error of the last attempt.
void format_failure(const char *query, int error)
{
    const char *opening = error == resolver_try_again ? "$fail Name Server for domain '" : "$fail DNS Domain '";
    quote_query(query, sizeof reply_buffer - 1 - strlen(opening));
    copy_bounded(reply_buffer, opening, sizeof reply_buffer);
    append_bounded(reply_buffer, sizeof reply_buffer, quoted_query);
    if (error == resolver_try_again)
        append_bounded(reply_buffer, sizeof reply_buffer, "' is unavailable.\n");
    else
        append_format(reply_buffer, sizeof reply_buffer, "' is invalid: %s.\n", lookup_error_text(error));
}

// Formats the success line: the official name of a reverse lookup, cut at
// its first control byte, or the first address of a forward one (that reply
// alone has no line end). A forward answer without any address is reported
// as a name without data.
void format_success(const char *query, int reverse, const ResolverEntry &entry)
{
    if (reverse) {
        const char *name = entry.name != nullptr ? entry.name : "";
        snprintf(reply_buffer, sizeof reply_buffer, "$name %d %.*s\n", 0, printable_length(name), name);
    } else if (entry.has_address) {
        struct in_addr address;
        address.s_addr = entry.first_address;
        snprintf(reply_buffer, sizeof reply_buffer, "$addr %d", 0);
        snprintf(address_piece, sizeof address_piece, " %s", inet_ntoa(address));
        append_bounded(reply_buffer, sizeof reply_buffer, address_piece);
    } else {
        format_failure(query, resolver_no_data);
    }
}

}  // namespace

// Ignores the configuration text (namewell has none) and makes the
// resolver ready for the lookups.
PLUGIN_EXPORT int PLUGIN_CALL Init(const char *)
{
    resolver_prepare();
    return 0;
}

// Answers one query: up to three attempts while the resolver says to try
// again, a pause before each retry and none after the last attempt.
PLUGIN_EXPORT int PLUGIN_CALL DNSLookup(const char *query, void *cookie, ReplyCallback reply)
{
    if (strcmp(query, "$hello") == 0) {
        copy_bounded(reply_buffer, "$alive\n", sizeof reply_buffer);
        reply(cookie, reply_buffer);
        return 0;
    }
    // An empty query names no host. It is not looked up: Windows Sockets
    // would answer it with the local host's own addresses.
    if (query[0] == '\0') {
        format_failure(query, resolver_host_not_found);
        reply(cookie, reply_buffer);
        return 0;
    }
    uint32_t address = 0;
    int reverse = parse_dotted_quad(query, &address);
    ResolverEntry entry = {nullptr, 0, 0};
    int error = 0;
    for (int attempt = 1;; attempt++) {
        error = reverse ? resolver_lookup_address(address, &entry) : resolver_lookup_name(query, &entry);
        if (error != resolver_try_again || attempt == lookup_attempts)
            break;
        resolver_pause(retry_pause_milliseconds);
    }
    if (error == 0)
        format_success(query, reverse, entry);
    else
        format_failure(query, error);
    reply(cookie, reply_buffer);
    return 0;
}
