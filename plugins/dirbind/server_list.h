// The configuration text of dirbind: either a host list, handed to the
// client library as it is ("name", "name:port", several separated by blanks
// or commas), or, when it holds "://", a list of LDAP URLs
// ("ldap://host:port", "ldaps://host", "ldap://[::1]/").
#ifndef PLUGINS_DIRBIND_SERVER_LIST_H
#define PLUGINS_DIRBIND_SERVER_LIST_H

#include <cstddef>

#include "plugins/dirbind/directory_bind.h"

// Room for the reason why a text is not usable as written.
enum { server_list_problem_size = 160 };

// The standard ports of the two schemes.
enum { ldap_default_port = 389, ldaps_default_port = 636 };

struct ServerList {
    int is_url_list;           // 1: the text holds "://"
    DirectoryServer *servers;  // URL list: one per URL, hosts owned; else null
    int count;
};

// Reads text into list (which server_list_release empties again). Returns
// 1 when every item is well formed and problem is "". Otherwise returns 0
// and problem (size bytes) names the first bad item and why; an item that
// may hold a password is not quoted. A URL list is then empty; a host list
// is only reported, the library still gets the text.
int server_list_read(const char *text, ServerList *list, char *problem, size_t size);

// Releases what server_list_read kept; the list is then empty.
void server_list_release(ServerList *list);

#endif
