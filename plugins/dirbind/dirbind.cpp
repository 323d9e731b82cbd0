// The directory authenticator: a user is accepted when the directory server
// accepts a simple bind with the user's entry name and password. The entry
// name is "uid=NAME, " and the people base, or, with a search filter set,
// the one entry under the base that the filter finds for the name. The
// directory's matching rules ignore case and surrounding blanks, so after
// the bind the entry's naming attribute must hold the name exactly: the
// proxy's rules and logs know the users by the names given, never by an
// alias of one.
//
// Init keeps the server text and the settings; the requests only read them,
// so they may run on several threads at once, but never during an Init.
// The one thing a request writes is whether its trouble has been reported
// yet, in atomic flags, so a failing server is logged once, not per request.
// A server that went away or stopped answering is one trouble of its own,
// whatever the request was doing then: never taken for the directory's
// access rules or the search account.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "common/diagnostic.h"
#include "common/memory.h"
#include "plugins/dirbind/bind_dn.h"
#include "plugins/dirbind/directory_bind.h"
#include "plugins/dirbind/directory_search.h"
#include "plugins/dirbind/filter_escape.h"
#include "plugins/dirbind/server_list.h"
#include "plugins/dirbind/settings.h"
#include "plugins/plugin_api.h"

#ifndef DIRBIND_PEOPLE_BASE_DEFAULT
#define DIRBIND_PEOPLE_BASE_DEFAULT "ou=people,o=example"
#endif

namespace {

char *directory_host;      // copy of the Init text; null before the first Init
ServerList server_list;    // the URLs of a URL list
DirbindSettings settings;  // read at Init
DirectoryTarget target;    // what every request connects to
int configured;            // 0: before the first Init, or an Init text that cannot be used

// Set while a trouble is reported and not yet over.
std::atomic<int> tls_failure_reported;
std::atomic<int> search_account_refusal_reported;
std::atomic<int> name_unread_reported;
std::atomic<int> unreachable_reported;

}  // namespace

// Room for the library's reason for a failure, and for what a TLS
// failure asks the administrator to check.
enum { detail_size = 256, tls_advice_size = 320 };

// Keeps a copy of the configuration text and reads the settings. A text or
// setting that cannot be used is reported on standard error (once per
// Init) and makes every request "ERR". A null text ends the process
// (xstrdup's fatal path).
PLUGIN_EXPORT int PLUGIN_CALL Init(const char *configuration)
{
    char *host = xstrdup(configuration);
    xrelease(directory_host);
    server_list_release(&server_list);
    settings_release(&settings);
    directory_host = host;

    char problem[server_list_problem_size];
    int well_formed = server_list_read(directory_host, &server_list, problem, sizeof problem);
    configured = well_formed || !server_list.is_url_list;
    if (!well_formed) {
        if (server_list.is_url_list)
            diagnostic_line("dirbind",
                            "the configuration text is not a list of LDAP URLs, %s; every request is refused", problem);
        else
            diagnostic_line("dirbind",
                            "the configuration text cannot be a host list, %s; give host names, host:port "
                            "or LDAP URLs such as ldap://host:389",
                            problem);
    }
    settings_read(&settings, DIRBIND_PEOPLE_BASE_DEFAULT);
    if (settings.start_tls && !directory_start_tls_bounded()) {
        diagnostic_line("dirbind",
                        "DIRBIND_STARTTLS=1 cannot be used with this system's LDAP library, which cannot bound "
                        "the StartTLS request by a time-out: a server that never answers would hold requests for "
                        "ever; unset it (ldaps:// URLs give TLS without StartTLS); every request is refused until "
                        "then");
        settings.usable = 0;
    }

    target.host_list = server_list.is_url_list ? nullptr : directory_host;
    target.port = ldap_default_port;
    target.servers = server_list.servers;
    target.server_count = server_list.count;
    target.start_tls = settings.start_tls;
    target.timeout_seconds = settings.timeout_seconds;
    tls_failure_reported = 0;
    search_account_refusal_reported = 0;
    name_unread_reported = 0;
    unreachable_reported = 0;
    directory_prepare();
    return 0;
}

namespace {

// Reports a trouble the first time it is seen after Init or after it was
// last over; clears it when over is 1.
void note_trouble(std::atomic<int> *reported, int over, const char *what, const char *detail)
{
    if (over)
        reported->store(0);
    else if (reported->exchange(1) == 0)
        diagnostic_line("dirbind", "%s: %s", what, detail);
}

// Says, once until it is over, that no configured server answers, since
// every user is then refused; and once when a server answers again.
void note_reachable(int reached, const char *detail)
{
    if (reached) {
        if (unreachable_reported.exchange(0) == 1)
            diagnostic_line("dirbind", "a directory server answers again; requests are checked again");
    } else if (unreachable_reported.exchange(1) == 0) {
        diagnostic_line("dirbind",
                        "no directory server answers (each is down, unreachable or silent), so every user is "
                        "refused until one does: %s",
                        detail[0] != '\0' ? detail : "the connection broke, or no answer came in time");
    }
}

// Connects for one request. Returns 0 with link open, or -1 when no link
// could be had (a TLS failure is reported, and so is a configuration none
// of whose servers could be reached).
int open_link(DirectoryLink *link)
{
    char detail[detail_size];
    int outcome = directory_open(&target, link, detail, sizeof detail);
    int uses_tls = target.start_tls;
    for (int i = 0; i < target.server_count; i++)
        uses_tls |= target.servers[i].secure;
    if (uses_tls && outcome != directory_unreachable) {
        char advice[tls_advice_size];
        if (outcome == directory_tls_refused)
            snprintf(advice, sizeof advice,
                     "the directory server refused StartTLS, nothing else was sent; it must offer TLS on its "
                     "plain port for DIRBIND_STARTTLS=1 (the server's answer)");
        else
            snprintf(advice, sizeof advice,
                     "no TLS session with the directory server, nothing was sent; its certificate must come from a "
                     "trusted authority (%s) and name the host as configured",
                     directory_trust_source());
        note_trouble(&tls_failure_reported, outcome == directory_opened, advice, detail);
    }
    if (outcome == directory_unreachable)
        note_reachable(0, detail);
    return outcome == directory_opened ? 0 : -1;
}

// Closes the link of a request whose failures left their reason in detail:
// a link whose server went away reports that; one that kept answering
// ends such a report.
void close_link(DirectoryLink *link, const char *detail)
{
    note_reachable(!directory_link_lost(link), detail);
    directory_close(link);
}

// After a bind as dn, whether the entry's naming attribute holds user's
// bytes exactly, read over the same link. An entry whose attribute cannot
// be read is reported (once until it can) and refused; a server that went
// away meanwhile is no such entry, and detail (detail_size bytes) then
// gets the reason for close_link.
int names_user(DirectoryLink *link, const char *dn, const char *attribute, const char *user, char *detail)
{
    int found = directory_entry_names(link, dn, attribute, user, detail, detail_size);
    if (directory_link_lost(link))
        return 0;
    char what[detail_size];
    snprintf(what, sizeof what,
             "the attribute %s of a user's entry cannot be read after its bind, so every such user is refused; "
             "each user must be able to read it in their own entry",
             attribute);
    note_trouble(&name_unread_reported, found != directory_name_unread, what, detail);
    return found == directory_name_matches;
}

// Binds as dn with password over a link of its own, and checks that the
// entry names user exactly.
int bind_as(const char *dn, const char *user, const char *password)
{
    DirectoryLink link;
    if (open_link(&link) != 0)
        return 0;
    char detail[detail_size] = "";
    int accepted = directory_bind(&link, dn, password, detail, sizeof detail) &&
                   names_user(&link, dn, bind_dn_name_attribute, user, detail);
    close_link(&link, detail);
    return accepted;
}

// Finds the one entry the search filter gives for user, as the search
// account or anonymously, then binds as that entry with password on the
// same link, and checks that the entry's name attribute holds user
// exactly. No entry, or more than one, is a refusal.
int search_then_bind(const char *filter, const char *user, const char *password)
{
    DirectoryLink link;
    if (open_link(&link) != 0)
        return 0;
    int accepted = 0;
    char detail[detail_size] = "";
    int searching = 1;
    if (settings.search_dn != nullptr) {
        searching = directory_bind(&link, settings.search_dn, settings.search_password, detail, sizeof detail);
        if (!directory_link_lost(&link))
            note_trouble(&search_account_refusal_reported, searching, "the search account's bind failed", detail);
    }
    char dn[bind_dn_size];
    if (searching && directory_find_entry(&link, settings.people_base, filter, dn, sizeof dn) == directory_found_one &&
        dn[0] != '\0')
        accepted = directory_bind(&link, dn, password, detail, sizeof detail) &&
                   names_user(&link, dn, settings.name_attribute, user, detail);
    close_link(&link, detail);
    return accepted;
}

// Whether name starts or ends with a blank.
int has_surrounding_blank(const char *name)
{
    size_t length = strlen(name);
    return length > 0 && (name[0] == ' ' || name[length - 1] == ' ');
}

}  // namespace

// Replies "OK" when the bind as the user's entry succeeds and the entry
// holds the name exactly. An empty password (which a server would take as
// an unauthenticated bind), a name that starts or ends with a blank (which
// the directory would take for the name without it), a request before any
// Init or under a configuration that cannot be used, and a name whose bind
// DN or filter does not fit are refused without contacting the server.
PLUGIN_EXPORT int PLUGIN_CALL Authenticate(const char *user, const char *password, void *cookie,
                                           ReplyCallback reply)
{
    if (reply == nullptr)
        return 0;
    int accepted = 0;
    if (user != nullptr && password != nullptr && password[0] != '\0' && !has_surrounding_blank(user) &&
        directory_host != nullptr && configured && settings.usable) {
        if (settings.search_filter != nullptr) {
            char filter[search_filter_size];
            if (build_search_filter(filter, sizeof filter, settings.search_filter, user))
                accepted = search_then_bind(filter, user, password);
        } else {
            char bind_dn[bind_dn_size];
            if (build_bind_dn(bind_dn, sizeof bind_dn, user, settings.people_base))
                accepted = bind_as(bind_dn, user, password);
        }
    }
    reply(cookie, accepted ? plugin_reply_ok : plugin_reply_err);
    return 0;
}
