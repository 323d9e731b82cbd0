// Reading the configuration text of dirbind.
#include "plugins/dirbind/server_list.h"

#include <cstring>

#include "common/host_port.h"
#include "common/memory.h"
#include "common/text.h"

namespace {

// Items are separated by blanks or commas, as the client library reads a
// host list.
int is_server_list_separator(char c)
{
    return c == ' ' || c == ',';
}

// One item of the text, as its start and length.
struct Item {
    const char *start;
    size_t length;
};

// Reads "host", "host:port", "[v6]" or "[v6]:port" from the whole of text
// (length bytes). Fills host (size bytes, brackets dropped) and port (left
// as it is when none is given). Returns null, or the reason it is not one.
const char *read_host_and_port(const char *text, size_t length, char *host, size_t size, int *port)
{
    if (memchr(text, '@', length) != nullptr)
        return "a host holds no user or password";
    return host_port_read(text, length, 0, host, size, port);
}

// Reads one URL item into server (host in the host buffer). Returns null,
// or the reason it is not an LDAP URL we can use.
const char *read_url(Item item, DirectoryServer *server, char *host, size_t size)
{
    const char *mark = nullptr;
    for (size_t i = 0; i + 3 <= item.length && mark == nullptr; i++)
        if (memcmp(item.start + i, "://", 3) == 0)
            mark = item.start + i;
    if (mark == nullptr)
        return "it is not a URL, and a text with \"://\" is a list of URLs";
    size_t scheme = static_cast<size_t>(mark - item.start);
    if (scheme == 4 && starts_with_ignoring_case(item.start, "ldap:"))
        server->secure = 0;
    else if (scheme == 5 && starts_with_ignoring_case(item.start, "ldaps:"))
        server->secure = 1;
    else
        return "the scheme is ldap:// or ldaps://";
    const char *rest = mark + 3;
    size_t rest_length = item.length - scheme - 3;
    size_t host_length = 0;
    while (host_length < rest_length && rest[host_length] != '/')
        host_length++;
    if (host_length < rest_length && host_length + 1 != rest_length)
        return "a URL ends after the host and port (or a '/'); the base and filter are set apart";
    server->port = server->secure ? ldaps_default_port : ldap_default_port;
    return read_host_and_port(rest, host_length, host, size, &server->port);
}

// Steps to the next item of text after *place; returns 0 when none is left.
int next_server_item(const char **place, Item *item)
{
    const char *c = *place;
    while (is_server_list_separator(*c))
        c++;
    if (*c == '\0')
        return 0;
    item->start = c;
    while (*c != '\0' && !is_server_list_separator(*c))
        c++;
    item->length = static_cast<size_t>(c - item->start);
    *place = c;
    return 1;
}

// Writes "item N (\"TEXT\"): REASON" into problem. The item is quoted cut
// and with control bytes as '?', and not at all when it may hold a
// password (an '@').
void describe_item(char *problem, size_t size, int number, Item item, const char *reason)
{
    char shown[48];
    size_t used = 0;
    int secret = memchr(item.start, '@', item.length) != nullptr;
    for (size_t i = 0; i < item.length && used + 1 < sizeof shown; i++) {
        unsigned char c = static_cast<unsigned char>(item.start[i]);
        shown[used++] = c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
    }
    shown[used] = '\0';
    copy_bounded(problem, "", size);
    if (secret)
        append_format(problem, size, "item %d: %s", number, reason);
    else
        append_format(problem, size, "item %d (\"%s%s\"): %s", number, shown, used < item.length ? "..." : "", reason);
}

}  // namespace

int server_list_read(const char *text, ServerList *list, char *problem, size_t size)
{
    list->is_url_list = strstr(text, "://") != nullptr;
    list->servers = nullptr;
    list->count = 0;
    copy_bounded(problem, "", size);

    int items = 0;
    Item item;
    for (const char *place = text; next_server_item(&place, &item);)
        items++;
    if (items == 0) {
        copy_bounded(problem, "it names no server", size);
        return 0;
    }
    if (list->is_url_list)
        list->servers = static_cast<DirectoryServer *>(xcalloc(items, sizeof *list->servers));

    int number = 0;
    for (const char *place = text; next_server_item(&place, &item);) {
        number++;
        char host[256];
        DirectoryServer server = {0, nullptr, ldap_default_port};
        const char *reason = list->is_url_list
                                 ? read_url(item, &server, host, sizeof host)
                                 : read_host_and_port(item.start, item.length, host, sizeof host, &server.port);
        if (reason != nullptr) {
            describe_item(problem, size, number, item, reason);
            server_list_release(list);
            return 0;
        }
        if (list->is_url_list) {
            server.host = xstrdup(host);
            list->servers[list->count++] = server;
        }
    }
    return 1;
}

void server_list_release(ServerList *list)
{
    for (int i = 0; i < list->count; i++)
        xrelease(const_cast<char *>(list->servers[i].host));
    xrelease(list->servers);
    list->servers = nullptr;
    list->count = 0;
}
