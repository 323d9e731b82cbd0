#include "statwell/proxy_allowed.h"

#include <cstdlib>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/statwell.h"

static int is_separator(unsigned char c)
{
    return c == ',' || is_white_space(c);
}

// Reads a port of 1 to 65535 written as digits only; -1 for anything else.
static int read_port(const char *text)
{
    long value = 0;
    if (*text == '\0')
        return -1;
    for (const char *p = text; *p != '\0'; p++) {
        if (*p < '0' || *p > '9' || value > 65535)
            return -1;
        value = value * 10 + (*p - '0');
    }
    return value >= 1 && value <= 65535 ? static_cast<int>(value) : -1;
}

// Cuts one entry (a writable text) into its host and port in place.
// Returns 0 when it is not a valid entry.
static int split_entry(char *entry, const char **host, int *port)
{
    char *colon = nullptr;
    if (entry[0] == '[') {
        char *close = strchr(entry, ']');
        if (close == nullptr || close == entry + 1)
            return 0;
        *close = '\0';
        *host = entry + 1;
        if (close[1] == '\0') {
            *port = default_proxy_port;
            return 1;
        }
        if (close[1] != ':')
            return 0;
        colon = close + 1;
    } else {
        colon = strchr(entry, ':');
        *host = entry;
        // A bare IPv6 address holds several colons and no port.
        if (colon == nullptr || strchr(colon + 1, ':') != nullptr) {
            *port = default_proxy_port;
            return entry[0] != '\0';
        }
        *colon = '\0';
        if (entry[0] == '\0')
            return 0;
    }
    *port = read_port(colon + 1);
    return *port > 0;
}

int proxy_list_allows(const char *list, const char *host, int port)
{
    // A request may name an IPv6 literal bare or in brackets; the list
    // holds it without them.
    size_t length = strlen(host);
    char *bare = xstrdup(host);
    if (length >= 2 && host[0] == '[' && host[length - 1] == ']') {
        memmove(bare, host + 1, length - 2);
        bare[length - 2] = '\0';
    }
    char *copy = xstrdup(list);
    int allowed = 0;
    char *cursor = copy;
    while (!allowed && *cursor != '\0') {
        while (is_separator(static_cast<unsigned char>(*cursor)))
            cursor++;
        if (*cursor == '\0')
            break;
        char *entry = cursor;
        while (*cursor != '\0' && !is_separator(static_cast<unsigned char>(*cursor)))
            cursor++;
        if (*cursor != '\0')
            *cursor++ = '\0';
        const char *entry_host = nullptr;
        int entry_port = 0;
        if (split_entry(entry, &entry_host, &entry_port))
            allowed = entry_port == port && equal_ignoring_case(entry_host, bare);
    }
    xrelease(copy);
    xrelease(bare);
    return allowed;
}

int proxy_allowed(const char *host, int port)
{
    static int read = 0;
    static const char *list = nullptr;
    if (!read) {
        list = getenv("STATWELL_PROXIES");
        if (list)
            list = xstrdup(list);
        read = 1;
    }
    return list == nullptr || proxy_list_allows(list, host, port);
}
