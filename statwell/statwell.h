// statwell, the cache manager CGI program: the parsed request, the run
// values that every page uses, and the page driver.
#ifndef STATWELL_STATWELL_H
#define STATWELL_STATWELL_H

// One run's request. Texts are heap copies owned by the record; an absent
// text is null. The record lives until the process ends.
struct PageRequest {
    char *host;       // proxy host name or dotted address
    int port;         // proxy TCP port; 0 when not given
    char *operation;  // report or action to ask for; may be empty
    char *user_name;  // manager name
    char *passwd;     // manager password
    char *auth;       // sealed credential token
    int refresh;      // seconds between reloads of the page, 5 to 3600; 0: none
    int format;       // PageFormat: how a report is written
    int view;         // PageView: one proxy's page, or the fleet page
    int authorization_credentials;  // user_name and passwd came from HTTP_AUTHORIZATION
    int authorization_malformed;    // HTTP_AUTHORIZATION held Basic credentials that do not decode
};

// How a report page is written: as HTML, or exported as CSV or JSON, or as
// Prometheus metrics. The menu and a passed-through reply are always
// written as they come, but for metrics, which are never a page.
enum PageFormat { format_html = 0, format_csv = 1, format_json = 2, format_prometheus = 3 };

// Which page a request asks for: one proxy's (the login form, the menu, a
// report), or the fleet page that sets the listed proxies side by side.
enum PageView { view_proxy = 0, view_fleet = 1 };

// The limits of a refresh parameter; any other value leaves it out.
enum { min_refresh_seconds = 5, max_refresh_seconds = 3600 };

// Run values, set once at start-up.
extern int start_time;              // seconds since the epoch when the run began
extern const char *program_name;    // own path after its last '\\' or '/'
extern const char *cgi_path;        // SCRIPT_NAME, or "/cgi-bin/statwell.cgi"
extern int socket_users;            // start-up count of the sockets layer
extern const char *client_address;  // REMOTE_ADDR, or "" when not set
extern const char *const version_string;

// The proxy a request names when it gives no host or port.
extern const char *const default_proxy_host;  // "localhost"
enum { default_proxy_port = 3128 };

// The port a request's port field stands for: the default for 0 (none).
inline int port_or_default(int port)
{
    return port != 0 ? port : default_proxy_port;
}

// Answers the request: the login form for no request (null, result 1) or
// for the operation "authenticate" (result 0), otherwise the proxy's
// reply. The request has its defaults (parse_request fills them in).
// Returns the exit status, 0 or 1.
int serve_request(PageRequest *request);

#endif
