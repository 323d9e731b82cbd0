// Which proxies statwell may contact: the setting STATWELL_PROXIES, set in
// the web server's configuration. Unset, only the default proxy
// (default_proxy_list); "*" any host and port, an open relay; else a list
// of host:port pairs separated by commas or blanks. A port left out is
// 3128; an IPv6 address goes in brackets when it has a port ("[::1]:3128").
// Hosts are compared ignoring ASCII case, as the request names them, before
// any look-up; a request's IPv6 literal counts the same bare or in brackets.
#ifndef STATWELL_PROXY_ALLOWED_H
#define STATWELL_PROXY_ALLOWED_H

#include <cstddef>

// The list that an unset STATWELL_PROXIES stands for: the default proxy
// under each name a manager may type for it.
extern const char default_proxy_list[];

// Reads the next entry of a list from *cursor and moves *cursor past it:
// its host into host (size bytes, brackets dropped) and its port into
// *port (3128 when it names none); *valid is 1 when the entry is
// host[:port] by common/host_port.h's rules (a bare IPv6 address for one on
// port 3128), else 0 and host empty. Returns 1 for an entry, 0 at the end.
int proxy_list_next(const char **cursor, char *host, size_t size, int *port, int *valid);

// Whether the list allows host and port. An entry that is not host[:port]
// (common/host_port.h; a bare IPv6 address for one on port 3128) allows
// nothing; an empty list allows nothing.
int proxy_list_allows(const char *list, const char *host, int port);

// Whether the setting allows host and port: null (unset) as
// default_proxy_list, "*" alone any host and port, else as its list says.
int proxy_setting_allows(const char *setting, const char *host, int port);

// The setting STATWELL_PROXIES as this run read it, once: null when unset.
const char *proxy_setting(void);

// Whether this run must not contact host and port, as STATWELL_PROXIES
// says; when so, the message for the error page (size bytes), which names
// the setting. The variable is read once per run.
int proxy_refused(const char *host, int port, char *message, size_t size);

#endif
