/*
 * Decides whether a host and port may be contacted by comparing them with a list of entries.
 * proxy_refused reads the setting on its first call and keeps it, then proxy_setting_allows
 * chooses between the built-in list, the wildcard and the given list. proxy_list_allows tries the
 * entries in turn until one matches.
 */
#include "statwell/proxy_allowed.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/host_port.h"
#include "common/memory.h"
#include "common/text.h"
#include "statwell/statwell.h"

const char default_proxy_list[] = "localhost:3128 127.0.0.1:3128 [::1]:3128";
static_assert(default_proxy_port == 3128, "default_proxy_list names the default port");

namespace {

int is_separator(unsigned char c)
{
    return c == ',' || is_white_space(c);
}

}  // namespace

int proxy_list_allows(const char *list, const char *host, int port)
{
    // A request may name an IPv6 literal bare or in brackets; the entries
    // hold it without them. Nothing else loses its brackets: "[localhost]"
    // is no name of localhost.
    size_t length = strlen(host);
    // For "[::1]" this leaves host at "::1]" with length 3: host no longer ends at length, so the
    // comparison below checks length and prefix instead of whole strings.
    if (length >= 2 && host[0] == '[' && host[length - 1] == ']' && host_port_is_ipv6(host + 1, length - 2)) {
        host++;
        length -= 2;
    }
    int allowed = 0;
    const char *cursor = list;
    while (!allowed && *cursor != '\0') {
        while (is_separator(static_cast<unsigned char>(*cursor)))
            cursor++;
        const char *entry = cursor;
        while (*cursor != '\0' && !is_separator(static_cast<unsigned char>(*cursor)))
            cursor++;
        size_t entry_length = static_cast<size_t>(cursor - entry);
        char entry_host[256];
        int entry_port = default_proxy_port;
        // Separators at the list's end give an empty entry here, and the loop then stops at the
        // terminator.
        if (entry_length == 0 ||
            host_port_read(entry, entry_length, 1, entry_host, sizeof entry_host, &entry_port) != nullptr)
            continue;
        // The entry's host is the first length bytes of host, whole.
        allowed = entry_port == port && strlen(entry_host) == length && starts_with_ignoring_case(host, entry_host);
    }
    return allowed;
}

int proxy_setting_allows(const char *setting, const char *host, int port)
{
    // An empty setting is not null: it is read as a list without entries and does not fall back to
    // the default.
    if (setting == nullptr)
        return proxy_list_allows(default_proxy_list, host, port);
    return strcmp(setting, "*") == 0 || proxy_list_allows(setting, host, port);
}

int proxy_refused(const char *host, int port, char *message, size_t size)
{
    static int read = 0;
    static const char *setting = nullptr;
    if (!read) {
        setting = getenv("STATWELL_PROXIES");
        // Copied because a later change to the environment may invalidate the string that getenv
        // returned.
        if (setting)
            setting = xstrdup(setting);
        // Needs its own flag, since a null setting is a valid result and cannot mean "not read
        // yet".
        read = 1;
    }
    if (proxy_setting_allows(setting, host, port))
        return 0;
    if (setting == nullptr)
        snprintf(message, size,
                 "statwell may not contact %s port %d: STATWELL_PROXIES is not set, and without it statwell "
                 "contacts only the proxy on this machine's port 3128 (localhost, 127.0.0.1 or [::1]).\n",
                 host, port);
    else
        snprintf(message, size,
                 "statwell may not contact %s port %d: it is not among the proxies that STATWELL_PROXIES "
                 "names.\n",
                 host, port);
    return 1;
}
