// The one place that calls the LDAP client library. A request opens a link
// to the first server that takes a connection, runs binds and at most one
// search over it and closes it; every call is synchronous and bounded by
// the link's time-out. One back end per platform.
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
    DIRECTORY_OPENED = 0,
    DIRECTORY_UNREACHABLE = 1,  // no server took a connection in time
    DIRECTORY_TLS_FAILED = 2,   // connected, but no TLS session (certificate, name, refusal)
};

// Outcomes of directory_find_entry.
enum {
    DIRECTORY_SEARCH_FAILED = -1,
    DIRECTORY_FOUND_NONE = 0,
    DIRECTORY_FOUND_ONE = 1,
    DIRECTORY_FOUND_MANY = 2,
};

// Sets up the client library's process-wide defaults, so that later
// requests on several threads at once never race to do it. Call at Init.
void directory_prepare(void);

// Connects to the first server of target that takes a connection, with
// protocol version 3, the time-outs, and the server's certificate verified
// against the library's trusted authorities whenever TLS is used (ldaps, or
// start_tls on a plain server). Returns DIRECTORY_OPENED and fills link, or
// another outcome with the link released; nothing has then been sent but
// the TLS request. detail (size bytes) gets the library's reason, or "".
int directory_open(const DirectoryTarget *target, DirectoryLink *link, char *detail, size_t size);

// A simple bind with dn and password. Returns 1 when the server accepted
// it, 0 for every failure; detail (size bytes) gets the reason, or "".
int directory_bind(DirectoryLink *link, const char *dn, const char *password, char *detail, size_t size);

// Searches the subtree under base for entries matching filter and asks for
// no attributes. With exactly one, writes its DN into dn (size bytes) and
// returns DIRECTORY_FOUND_ONE; otherwise dn is "" and the result is
// DIRECTORY_FOUND_NONE, DIRECTORY_FOUND_MANY, or DIRECTORY_SEARCH_FAILED
// (an error, or a DN that does not fit).
int directory_find_entry(DirectoryLink *link, const char *base, const char *filter, char *dn, size_t size);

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
