// The one place that calls the LDAP client library (RFC 1823 interface).
#ifndef PLUGINS_DIRBIND_DIRECTORY_BIND_H
#define PLUGINS_DIRBIND_DIRECTORY_BIND_H

// Sets up the client library's process-wide defaults, so that later binds
// on several threads at once never race to do it. Call before any request.
void directory_prepare(void);

// Opens a handle for host (passed to the library as it is: a name, a name
// with ":port", or several such separated by blanks) and port, asks for
// protocol version 3, makes a simple bind with dn and password, and
// releases the handle whatever the bind gave. Returns 1 when the server
// accepted the bind, 0 for every failure.
int directory_simple_bind(const char *host, int port, const char *dn, const char *password);

#endif
