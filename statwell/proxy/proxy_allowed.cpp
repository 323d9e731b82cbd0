#include "statwell/proxy/proxy_allowed.h"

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

// Whether c separates two entries of a proxy list: a comma or white space.
int is_proxy_list_separator(unsigned char c)
{
    return c == ',' || is_white_space(c);
}

}  // namespace

int proxy_list_next(const char **cursor, char *host, size_t size, int *port, int *valid)
{
    const char *at = *cursor;
    while (is_proxy_list_separator(static_cast<unsigned char>(*at)))
        at++;
    if (*at == '\0') {
        *cursor = at;
        return 0;
    }
    const char *entry = at;
    while (*at != '\0' && !is_proxy_list_separator(static_cast<unsigned char>(*at)))
        at++;
    *cursor = at;
    *port = default_proxy_port;
    *valid = host_port_read(entry, static_cast<size_t>(at - entry), 1, host, size, port) == nullptr;
    return 1;
}

int proxy_list_allows(const char *list, const char *host, int port)
{
    // A request may name an IPv6 literal bare or in brackets; the entries
    // hold it without them. Nothing else loses its brackets: "[localhost]"
    // is no name of localhost.
    size_t length = strlen(host);
    if (length >= 2 && host[0] == '[' && host[length - 1] == ']' && host_port_is_ipv6(host + 1, length - 2)) {
        host++;
        length -= 2;
    }
    const char *cursor = list;
    char entry_host[256];
    int entry_port = 0;
    int valid = 0;
    while (proxy_list_next(&cursor, entry_host, sizeof entry_host, &entry_port, &valid))
        // The entry's host is the first length bytes of host, whole.
        if (valid && entry_port == port && strlen(entry_host) == length && starts_with_ignoring_case(host, entry_host))
            return 1;
    return 0;
}

int proxy_setting_allows(const char *setting, const char *host, int port)
{
    if (setting == nullptr)
        return proxy_list_allows(default_proxy_list, host, port);
    return strcmp(setting, "*") == 0 || proxy_list_allows(setting, host, port);
}

const char *proxy_setting(void)
{
    static int read = 0;
    static const char *setting = nullptr;
    if (!read) {
        setting = getenv("STATWELL_PROXIES");
        if (setting)
            setting = xstrdup(setting);
        read = 1;
    }
    return setting;
}

int proxy_refused(const char *host, int port, char *message, size_t size)
{
    const char *setting = proxy_setting();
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
