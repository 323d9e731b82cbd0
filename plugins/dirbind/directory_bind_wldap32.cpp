// The directory layer on the Windows system's LDAP client library, wldap32.
//
// Each server of a URL list gets a handle of its own (ldap_sslinitA for
// ldaps, ldap_initA otherwise), tried in turn until ldap_connect, which
// makes the connection and the TLS handshake of an ldaps server, succeeds
// within the time-out. The server's certificate is checked by the system
// (its trusted authorities and the host name as configured): no callback
// of ours loosens that. The synchronous bind has no time-out of its own, so
// binds are asynchronous and their answer is awaited for the time-out, then
// abandoned. The library's calls take plain pointers even for the texts
// they only read, so every text is copied into memory of ours first.
#include <windows.h>

#include <winldap.h>
// After winldap.h, which declares what it needs.
#include <winber.h>

#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "common/wipe_secret.h"
#include "plugins/dirbind/directory_bind.h"
#include "plugins/dirbind/entry_name.h"
#include "plugins/dirbind/port_answers.h"

namespace {

// What a link owns: the library's handle, the copy of the host text it was
// made with (the library may keep pointing to it), and the time-out.
struct OpenLink {
    LDAP *ldap;
    char *host;
    LONG timeout_seconds;
    int lost;  // an operation found the server gone or silent
};

// Notes on link whether result says its server went away or stopped
// answering (the library's codes for a broken connection and for an
// answer that did not come in time), and passes result on.
ULONG note_result(OpenLink *link, ULONG result)
{
    if (result == LDAP_SERVER_DOWN || result == LDAP_TIMEOUT || result == LDAP_CONNECT_ERROR)
        link->lost = 1;
    return result;
}

// Releases a text copied (xstrdup) for a call that takes it as a plain
// pointer, clearing it first when it held a secret.
void release_copy(char *copy, int secret)
{
    if (copy != nullptr && secret)
        wipe_secret(copy, strlen(copy));
    xrelease(copy);
}

// Writes the library's text for result into detail, and the server's or
// library's own message after it in parentheses when it says something.
void describe_failure(LDAP *ldap, ULONG result, char *detail, size_t size)
{
    copy_bounded(detail, ldap_err2stringA(result), size);
    char *message = nullptr;
    if (ldap != nullptr && ldap_get_option(ldap, LDAP_OPT_SERVER_ERROR, &message) == LDAP_SUCCESS &&
        message != nullptr) {
        if (message[0] != '\0')
            append_format(detail, size, " (%s)", message);
        ldap_memfreeA(message);
    }
}

// Options of a new handle, set before it connects: protocol version 3 (the
// RFC 1823 open calls start at version 2, which directory servers refuse
// today), and no referrals followed, so every request stays with the
// configured servers. Returns LDAP_SUCCESS or the failing result.
ULONG set_options(LDAP *ldap)
{
    ULONG version = LDAP_VERSION3;
    ULONG result = ldap_set_option(ldap, LDAP_OPT_PROTOCOL_VERSION, &version);
    if (result == LDAP_SUCCESS)
        result = ldap_set_option(ldap, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    return result;
}

// Releases what the link holds; it is then empty.
void release_link(OpenLink *link)
{
    if (link->ldap != nullptr)
        ldap_unbind(link->ldap);
    link->ldap = nullptr;
    release_copy(link->host, 0);
    link->host = nullptr;
}

// Gives link a handle for host (taken over: a name, "name:port", or several
// of them separated by blanks), sets its options and connects within the
// link's time-out. Returns LDAP_SUCCESS, or the reason with the link empty.
ULONG connect_link(OpenLink *link, char *host, int port, int secure)
{
    link->host = host;
    link->ldap = secure ? ldap_sslinitA(host, static_cast<ULONG>(port), 1) : ldap_initA(host, static_cast<ULONG>(port));
    ULONG result = link->ldap == nullptr ? LdapGetLastError() : set_options(link->ldap);
    if (result == LDAP_SUCCESS) {
        struct l_timeval limit = {link->timeout_seconds, 0};
        result = ldap_connect(link->ldap, &limit);
    }
    if (result != LDAP_SUCCESS)
        release_link(link);
    return result;
}

// Whether a failed ldap_connect of an ldaps server got as far as the TLS
// handshake: every result but the ones of a connection that was never made,
// and those too when the server takes a plain TCP connection all the same
// (wldap32 reports a certificate the system refuses as LDAP_SERVER_DOWN).
int is_tls_failure(const DirectoryServer *server, ULONG result, int seconds)
{
    if (result != LDAP_SERVER_DOWN && result != LDAP_TIMEOUT && result != LDAP_CONNECT_ERROR)
        return 1;
    return result == LDAP_SERVER_DOWN && port_answers(server->host, server->port, seconds);
}

// The host list for the library, which separates hosts by blanks only:
// the commas that may separate them too become blanks (no host name or
// port holds one).
char *host_list_copy(const char *host_list)
{
    char *copy = xstrdup(host_list);
    for (char *c = copy; *c != '\0'; c++)
        if (*c == ',')
            *c = ' ';
    return copy;
}

// The host text of one server for the library: an IPv6 address in
// brackets, so that its colons are not read as a port.
char *server_host(const DirectoryServer *server)
{
    if (strchr(server->host, ':') == nullptr)
        return xstrdup(server->host);
    size_t size = strlen(server->host) + sizeof "[]";
    char *host = static_cast<char *>(xmalloc(size));
    copy_bounded(host, "[", size);
    append_format(host, size, "%s]", server->host);
    return host;
}

// Waits at most the link's time-out for the answer to the request message
// and returns its result code; on expiry the request is abandoned and the
// result is LDAP_TIMEOUT. No answer at all (the connection broke: Wine
// then names no error, or LDAP_LOCAL_ERROR) leaves the link lost.
ULONG await_result(OpenLink *link, ULONG message)
{
    struct l_timeval limit = {link->timeout_seconds, 0};
    LDAPMessage *answer = nullptr;
    ULONG kind = ldap_result(link->ldap, message, LDAP_MSG_ALL, &limit, &answer);
    if (kind == 0) {
        ldap_abandon(link->ldap, message);
        if (answer != nullptr)
            ldap_msgfree(answer);
        return LDAP_TIMEOUT;
    }
    if (kind == static_cast<ULONG>(-1) || answer == nullptr) {
        link->lost = 1;
        ULONG error = LdapGetLastError();
        return error != LDAP_SUCCESS ? error : static_cast<ULONG>(LDAP_SERVER_DOWN);
    }
    return ldap_result2error(link->ldap, answer, 1);
}

}  // namespace

// wldap32 reads no configuration file; there is nothing to set up.
void directory_prepare(void) {}

int directory_open(const DirectoryTarget *target, DirectoryLink *link, char *detail, size_t size)
{
    copy_bounded(detail, "", size);
    link->handle = nullptr;
    OpenLink *opened = static_cast<OpenLink *>(xcalloc(1, sizeof *opened));
    opened->timeout_seconds = target->timeout_seconds;
    int outcome = directory_unreachable;
    if (target->host_list != nullptr) {
        ULONG result = connect_link(opened, host_list_copy(target->host_list), target->port, 0);
        if (result != LDAP_SUCCESS)
            describe_failure(nullptr, result, detail, size);
    }
    for (int i = 0; target->host_list == nullptr && opened->ldap == nullptr && i < target->server_count; i++) {
        const DirectoryServer *server = &target->servers[i];
        ULONG result = connect_link(opened, server_host(server), server->port, server->secure);
        // The reason of the last failure is the one reported; a failed
        // handshake of any server makes the whole a TLS failure.
        if (result != LDAP_SUCCESS) {
            describe_failure(nullptr, result, detail, size);
            if (server->secure && is_tls_failure(server, result, opened->timeout_seconds)) {
                if (result == LDAP_SERVER_DOWN)
                    append_bounded(detail, size, "; the server takes connections, so its TLS handshake failed");
                outcome = directory_tls_failed;
            }
        }
    }
    if (opened->ldap != nullptr && target->start_tls) {
        ULONG server_result = LDAP_SUCCESS;
        LDAPMessage *referral = nullptr;
        ULONG result = ldap_start_tls_sA(opened->ldap, &server_result, &referral, nullptr, nullptr);
        if (referral != nullptr)
            ldap_msgfree(referral);
        // The server's own answer, when the library passes it on, is a
        // refusal of the request, and so is a result code of the protocol's
        // (below LDAP_OTHER; Wine gives the server's answer only there).
        // The library's own codes (LDAP_SERVER_DOWN and up) and LDAP_OTHER
        // are a failed handshake.
        if (server_result != LDAP_SUCCESS)
            result = server_result;
        int refused = result != LDAP_SUCCESS && result < static_cast<ULONG>(LDAP_OTHER);
        if (result != LDAP_SUCCESS) {
            describe_failure(opened->ldap, result, detail, size);
            release_link(opened);
            outcome = refused ? directory_tls_refused : directory_tls_failed;
        }
    }
    if (opened->ldap == nullptr) {
        xrelease(opened);
        return outcome;
    }
    link->handle = opened;
    return directory_opened;
}

int directory_bind(DirectoryLink *link, const char *dn, const char *password, char *detail, size_t size)
{
    OpenLink *opened = static_cast<OpenLink *>(link->handle);
    char *dn_copy = xstrdup(dn);
    char *password_copy = xstrdup(password);
    ULONG message = ldap_simple_bindA(opened->ldap, dn_copy, password_copy);
    release_copy(password_copy, 1);
    release_copy(dn_copy, 0);
    ULONG result =
        note_result(opened, message == static_cast<ULONG>(-1) ? LdapGetLastError() : await_result(opened, message));
    copy_bounded(detail, result == LDAP_SUCCESS ? "" : ldap_err2stringA(result), size);
    return result == LDAP_SUCCESS;
}

DirectorySearchStatus directory_search_subtree(DirectoryLink *link, const char *base, const char *filter,
                                               int entry_limit, int *entries, char **first_dn)
{
    OpenLink *opened = static_cast<OpenLink *>(link->handle);
    *entries = 0;
    *first_dn = nullptr;
    char *base_copy = xstrdup(base);
    char *filter_copy = xstrdup(filter);
    char no_attributes[] = "1.1";
    char *attributes[] = {no_attributes, nullptr};
    struct l_timeval limit = {opened->timeout_seconds, 0};
    LDAPMessage *answer = nullptr;
    ULONG result = note_result(opened, ldap_search_ext_sA(opened->ldap, base_copy, LDAP_SCOPE_SUBTREE, filter_copy,
                                                          attributes, 1, nullptr, nullptr, &limit,
                                                          static_cast<ULONG>(entry_limit), &answer));
    release_copy(filter_copy, 0);
    release_copy(base_copy, 0);
    DirectorySearchStatus status = result == LDAP_SUCCESS && answer != nullptr ? directory_search_done
                                   : result == LDAP_SIZELIMIT_EXCEEDED         ? directory_search_size_exceeded
                                                                               : directory_search_error;
    if (status == directory_search_done) {
        *entries = static_cast<int>(ldap_count_entries(opened->ldap, answer));
        LDAPMessage *first = *entries > 0 ? ldap_first_entry(opened->ldap, answer) : nullptr;
        char *name = first != nullptr ? ldap_get_dnA(opened->ldap, first) : nullptr;
        if (name != nullptr) {
            *first_dn = xstrdup(name);
            ldap_memfreeA(name);
        }
    }
    if (answer != nullptr)
        ldap_msgfree(answer);
    return status;
}

// ldap_start_tls_sA has no time-out, and no option of the library bounds
// its wait for the answer (LDAP_OPT_SEND_TIMEOUT bounds sending, the
// search time limits are the server's); its asynchronous counterpart
// cannot install TLS afterwards.
int directory_start_tls_bounded(void)
{
    return 0;
}

int directory_entry_names(DirectoryLink *link, const char *dn, const char *attribute, const char *name, char *detail,
                          size_t size)
{
    OpenLink *opened = static_cast<OpenLink *>(link->handle);
    copy_bounded(detail, "", size);
    char *base_copy = xstrdup(dn);
    char *filter_copy = xstrdup("(objectClass=*)");
    char *wanted = xstrdup(attribute);
    char *attributes[] = {wanted, nullptr};
    struct l_timeval limit = {opened->timeout_seconds, 0};
    LDAPMessage *answer = nullptr;
    ULONG result = note_result(opened, ldap_search_ext_sA(opened->ldap, base_copy, LDAP_SCOPE_BASE, filter_copy,
                                                          attributes, 0, nullptr, nullptr, &limit, 1, &answer));
    release_copy(wanted, 0);
    release_copy(filter_copy, 0);
    release_copy(base_copy, 0);
    LDAPMessage *entry = result == LDAP_SUCCESS && answer != nullptr ? ldap_first_entry(opened->ldap, answer) : nullptr;
    if (result != LDAP_SUCCESS)
        describe_failure(opened->ldap, result, detail, size);
    else if (entry == nullptr)
        copy_bounded(detail, "no entry", size);
    // Every attribute that came back is the one asked for (under its own
    // spelling, or a subtype of it), so all their values count.
    int found = directory_name_unread;
    BerElement *position = nullptr;
    for (char *type = entry != nullptr ? ldap_first_attributeA(opened->ldap, entry, &position) : nullptr;
         type != nullptr; type = ldap_next_attributeA(opened->ldap, entry, position)) {
        struct berval **values = ldap_get_values_lenA(opened->ldap, entry, type);
        for (int i = 0; values != nullptr && values[i] != nullptr; i++)
            found = entry_name_weigh(found, values[i]->bv_val, values[i]->bv_len, name);
        if (values != nullptr)
            ldap_value_free_len(values);
        ldap_memfreeA(type);
    }
    if (position != nullptr)
        ber_free(position, 0);
    if (entry != nullptr && found == directory_name_unread)
        copy_bounded(detail, "the entry shows no value of it", size);
    if (answer != nullptr)
        ldap_msgfree(answer);
    return found;
}

const char *directory_trust_source(void)
{
    return "the system's trusted root certificates";
}

int directory_link_lost(const DirectoryLink *link)
{
    return static_cast<const OpenLink *>(link->handle)->lost;
}

void directory_close(DirectoryLink *link)
{
    OpenLink *opened = static_cast<OpenLink *>(link->handle);
    if (opened == nullptr)
        return;
    release_link(opened);
    xrelease(opened);
    link->handle = nullptr;
}
