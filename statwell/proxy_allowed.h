// Which proxies statwell may contact: the list in STATWELL_PROXIES, set in
// the web server's configuration, of host:port pairs separated by commas
// or blanks. A port left out is 3128; an IPv6 address goes in brackets
// when it has a port ("[::1]:3128"). Hosts are compared ignoring ASCII
// case, as the request names them, before any look-up; a request's IPv6
// literal counts the same bare or in brackets.
#ifndef STATWELL_PROXY_ALLOWED_H
#define STATWELL_PROXY_ALLOWED_H

// Whether the list allows host and port. An entry that is not host[:port]
// with a port of 1 to 65535 allows nothing; an empty list allows nothing.
int proxy_list_allows(const char *list, const char *host, int port);

// Whether this run may contact host and port: always when STATWELL_PROXIES
// is not set, else as its list says. The variable is read once per run.
int proxy_allowed(const char *host, int port);

#endif
