// dirbind's settings from the environment of the proxy's process, read at
// each Init: DIRBIND_PEOPLE_BASE, DIRBIND_TIMEOUT, DIRBIND_STARTTLS,
// DIRBIND_SEARCH_FILTER, DIRBIND_SEARCH_DN, DIRBIND_SEARCH_PASSWORD_FILE,
// DIRBIND_NAME_ATTRIBUTE.
// A value that cannot be used is reported on standard error, once per Init.
#ifndef PLUGINS_DIRBIND_SETTINGS_H
#define PLUGINS_DIRBIND_SETTINGS_H

// The time-out when DIRBIND_TIMEOUT is unset, and the largest one taken.
enum { default_timeout_seconds = 10, longest_timeout_seconds = 3600 };

// Room for the search account's password: 255 characters and the terminator.
enum { search_password_size = 256 };

struct DirbindSettings {
    char *people_base;      // the base of the bind DN, and of the search
    int timeout_seconds;    // connecting, each TLS wait and each operation
    int start_tls;          // 1: StartTLS on every plain connection
    char *search_filter;    // null: the bind DN is "uid=NAME, " and the base
    char *search_dn;        // null: the search is anonymous
    char *search_password;  // the search account's, from its file
    char *name_attribute;   // the attribute that must hold the user name exactly after the bind
    int usable;             // 0: a setting is wrong and every request is refused
};

// Reads the settings; release them with settings_release. people_default
// is the base built in.
void settings_read(DirbindSettings *settings, const char *people_default);

// Releases what settings_read kept; the settings are then empty.
void settings_release(DirbindSettings *settings);

#endif
