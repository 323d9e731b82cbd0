// The one place that calls the LDAP client library. A request opens a link
// to the first server that takes a connection, runs binds and at most one
// search over it and closes it; every call is synchronous and bounded by
// the link's time-out. The back ends pass the library's answers on as they
// are; what they mean for a request is decided above (directory_search.h).
// One back end per platform.
#ifndef PLUGINS_DIRBIND_DIRECTORY_BIND_H
#define PLUGINS_DIRBIND_DIRECTORY_BIND_H

#include <cstddef>

// One server named by an LDAP URL.
struct DirectoryServer {
    int secure;        // 1: TLS from the first byte (ldaps), 0: plain LDAP
    const char *host;  // a name or an address; an IPv6 address without brackets
    int port;
};

// Where and how to connect.
struct DirectoryTarget {
    // When not null: the host text as the administrator gave it (names,
    // "name:port", several separated by blanks or commas), handed to the
    // library unchanged, with port for names that carry none; servers and
    // server_count are then unused.
    const char *host_list;
    int port;
    const DirectoryServer *servers;  // otherwise: these, in order of preference
    int server_count;
    int start_tls;        // 1: TLS on a plain connection before anything else is sent
    int timeout_seconds;  // bounds connecting to each server, each wait for
                          // bytes during a TLS handshake, and each operation
};

// An open link; owned by the caller, released by directory_close.
struct DirectoryLink {
    void *handle;
};

// Outcomes of directory_open.
enum {
    directory_opened = 0,
    directory_unreachable = 1,  // no server took a connection in time
    directory_tls_failed = 2,   // connected, but no TLS session (certificate, name, handshake)
    directory_tls_refused = 3,  // connected, but the server answered StartTLS with a refusal
};

// Outcomes of directory_entry_names.
enum {
    directory_name_unread = -1,  // the entry or its attribute could not be read
    directory_name_differs = 0,
    directory_name_matches = 1,
};

// What a subtree search gave, as the library said it.
enum DirectorySearchStatus {
    directory_search_done = 0,        // the server answered with the entries it found
    directory_search_size_exceeded,   // it found more than the limit asked for
    directory_search_error,           // every other failure (directory_link_lost tells a lost server)
};

// Sets up the client library's process-wide defaults, so that later
// requests on several threads at once never race to do it. Call at Init.
void directory_prepare(void);

// Connects to the first server of target that takes a connection, with
// protocol version 3, the time-outs, and the server's certificate verified
// against the library's trusted authorities whenever TLS is used (ldaps, or
// start_tls on a plain server). Returns directory_opened and fills link, or
// another outcome with the link released; nothing has then been sent but
// the TLS request. detail (size bytes) gets the library's reason, or "".
int directory_open(const DirectoryTarget *target, DirectoryLink *link, char *detail, size_t size);

// A simple bind with dn and password. Returns 1 when the server accepted
// it, 0 for every failure; detail (size bytes) gets the reason, or "".
int directory_bind(DirectoryLink *link, const char *dn, const char *password, char *detail, size_t size);

// Searches the subtree under base for entries matching filter, asking for
// no attributes and at most entry_limit entries. With directory_search_done,
// *entries is how many came back and *first_dn a copy of the first one's
// DN, which the caller releases (xrelease), or null when none came back or
// its DN could not be read; otherwise *entries is 0 and *first_dn null.
DirectorySearchStatus directory_search_subtree(DirectoryLink *link, const char *base, const char *filter,
                                               int entry_limit, int *entries, char **first_dn);

// Reads the attribute of the entry dn over link, as whoever the link is
// bound as: a base-scope search of that entry for that attribute alone.
// Returns directory_name_matches when one of its values is exactly the
// bytes of name, directory_name_differs when it has values and none is,
// and directory_name_unread when the search fails or shows no value (no
// such entry, no access); detail (size bytes) then gets the reason, or "".
int directory_entry_names(DirectoryLink *link, const char *dn, const char *attribute, const char *name, char *detail,
                          size_t size);

// Whether the link's server has gone away or stopped answering: an
// operation over it failed because the connection broke, or no answer
// came within the time-out. A failure then says nothing of the request
// itself (the bind, the entry, its access rules). Once set, it stays set.
int directory_link_lost(const DirectoryLink *link);

// Closes the connection and releases the link.
void directory_close(DirectoryLink *link);

// Whether the library can bound a StartTLS request by the time-out. Where
// it cannot (wldap32's ldap_start_tls_s takes none, and a server that
// never answers holds the request for ever), Init refuses start_tls.
int directory_start_tls_bounded(void);

// Where the library takes the authorities it trusts from, in a few words
// for the administrator; a constant text.
const char *directory_trust_source(void);

#endif
