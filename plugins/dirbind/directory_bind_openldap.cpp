// The directory layer on OpenLDAP's client library.
//
// The library bounds connecting (LDAP_OPT_NETWORK_TIMEOUT) and each
// synchronous operation (LDAP_OPT_TIMEOUT), but not the TLS handshake of an
// ldaps connection: against a server that accepts and never answers it
// retries its read for ever. A layer of our own under the TLS layer of each
// connection therefore waits at most the time-out for every read, and then
// fails the read, which fails the handshake.
#define LDAP_DEPRECATED 1
#include <lber.h>
#include <ldap.h>
#include <poll.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/memory.h"
#include "common/text.h"
#include "plugins/dirbind/directory_bind.h"
#include "plugins/dirbind/entry_name.h"

namespace {

// What a link owns: the library's handle and the callback record it points
// to for every connection it makes.
struct OpenLink {
    LDAP *ldap;
    struct ldap_conncb connection_callback;
    int wait_milliseconds;
    int lost;  // an operation found the server gone or silent
};

// Notes on link whether result says its server went away or stopped
// answering (the library's own codes for a broken connection and for an
// answer that did not come in time), and passes result on.
int note_result(OpenLink *link, int result)
{
    if (result == LDAP_SERVER_DOWN || result == LDAP_TIMEOUT || result == LDAP_CONNECT_ERROR)
        link->lost = 1;
    return result;
}

// Milliseconds from now until deadline, 0 once it has passed.
int milliseconds_until(const struct timespec &deadline)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long left = (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
    return left < 0 ? 0 : static_cast<int>(left);
}

// The bounded layer keeps its link (for the time-out) as its private data;
// it owns nothing, so removing it frees nothing, and it passes controls
// and writes on to the layer below.
int bounded_setup(Sockbuf_IO_Desc *descriptor, void *argument)
{
    descriptor->sbiod_pvt = argument;
    return 0;
}

int bounded_remove(Sockbuf_IO_Desc *)
{
    return 0;
}

int bounded_control(Sockbuf_IO_Desc *descriptor, int option, void *argument)
{
    return LBER_SBIOD_CTRL_NEXT(descriptor, option, argument);
}

// Waits for the socket to be readable, at most the link's time-out, then
// reads through the layer below. On expiry the read fails with ETIMEDOUT,
// which no layer above retries.
ber_slen_t bounded_read(Sockbuf_IO_Desc *descriptor, void *buffer, ber_len_t length)
{
    const OpenLink *link = static_cast<const OpenLink *>(descriptor->sbiod_pvt);
    int socket = -1;
    ber_sockbuf_ctrl(descriptor->sbiod_sb, LBER_SB_OPT_GET_FD, &socket);
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += link->wait_milliseconds / 1000;
    deadline.tv_nsec += (link->wait_milliseconds % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec++;
        deadline.tv_nsec -= 1000000000L;
    }
    for (;;) {
        struct pollfd watched = {socket, POLLIN, 0};
        int ready = poll(&watched, 1, milliseconds_until(deadline));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            break;
        if (ready == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
    return LBER_SBIOD_READ_NEXT(descriptor, buffer, length);
}

ber_slen_t bounded_write(Sockbuf_IO_Desc *descriptor, void *buffer, ber_len_t length)
{
    return LBER_SBIOD_WRITE_NEXT(descriptor, buffer, length);
}

Sockbuf_IO bounded_reads = {bounded_setup, bounded_remove, bounded_control, bounded_read, bounded_write, nullptr};

// Called by the library for each new connection, after connecting and
// before any TLS layer is pushed: puts the bounded layer above the socket.
int add_bounded_reads(LDAP *, Sockbuf *buffer, LDAPURLDesc *, struct sockaddr *, struct ldap_conncb *callback)
{
    return ber_sockbuf_add_io(buffer, &bounded_reads, LBER_SBIOD_LEVEL_TRANSPORT, callback->lc_arg) == 0 ? 0 : -1;
}

// Called before a connection closes; the layer goes with its buffer.
void nothing_to_remove(LDAP *, Sockbuf *, struct ldap_conncb *) {}

// Writes the text of result into detail, and the handle's diagnostic
// message after it in parentheses when it says something (a failed TLS
// handshake may leave the library's "(unknown error code)" there).
void describe_failure(LDAP *ldap, int result, char *detail, size_t size)
{
    char *message = nullptr;
    ldap_get_option(ldap, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message);
    copy_bounded(detail, ldap_err2string(result), size);
    if (message != nullptr && message[0] != '\0' && strcmp(message, "(unknown error code)") != 0)
        append_format(detail, size, " (%s)", message);
    ldap_memfree(message);
}

// Whether the library's own TLS context, made from ldap.conf and the
// environment, demands a certificate that verifies; read at Init.
int library_context_verifies;

// The settings a TLS context is made from. A new handle starts without
// them, so a context of its own gets the library's.
const int text_tls_options[] = {
    LDAP_OPT_X_TLS_CACERTFILE,   LDAP_OPT_X_TLS_CACERTDIR, LDAP_OPT_X_TLS_CERTFILE, LDAP_OPT_X_TLS_KEYFILE,
    LDAP_OPT_X_TLS_CIPHER_SUITE, LDAP_OPT_X_TLS_CRLFILE,   LDAP_OPT_X_TLS_DHFILE,   LDAP_OPT_X_TLS_ECNAME,
};
const int number_tls_options[] = {LDAP_OPT_X_TLS_PROTOCOL_MIN, LDAP_OPT_X_TLS_CRLCHECK};

// Gives the handle a TLS context of its own, made from the library's
// settings but demanding a certificate that verifies, for when ldap.conf
// or the environment (TLS_REQCERT) ask for less. Returns 0, or the result
// of the option that failed.
int make_verifying_context(LDAP *ldap)
{
    for (int option : text_tls_options) {
        char *value = nullptr;
        if (ldap_get_option(nullptr, option, &value) == LDAP_OPT_SUCCESS && value != nullptr) {
            int result = ldap_set_option(ldap, option, value);
            ldap_memfree(value);
            if (result != LDAP_OPT_SUCCESS)
                return result;
        }
    }
    for (int option : number_tls_options) {
        int value = 0;
        if (ldap_get_option(nullptr, option, &value) == LDAP_OPT_SUCCESS)
            ldap_set_option(ldap, option, &value);  // not every TLS library has each
    }
    int client = 0;
    return ldap_set_option(ldap, LDAP_OPT_X_TLS_NEWCTX, &client);
}

// The URL list of the servers, "ldap://host:port ldaps://[v6]:port", in a
// text the caller releases.
char *server_urls(const DirectoryServer *servers, int count)
{
    size_t size = 1;
    for (int i = 0; i < count; i++)
        size += strlen(servers[i].host) + sizeof "ldaps://[]:65535 ";
    char *urls = static_cast<char *>(xmalloc(size));
    urls[0] = '\0';
    for (int i = 0; i < count; i++) {
        int bracketed = strchr(servers[i].host, ':') != nullptr;
        append_format(urls, size, "%s%s://%s%s%s:%d", i > 0 ? " " : "", servers[i].secure ? "ldaps" : "ldap",
                      bracketed ? "[" : "", servers[i].host, bracketed ? "]" : "", servers[i].port);
    }
    return urls;
}

// Sets the options of a new handle. Returns 0, or the failing result.
int set_options(OpenLink *link, int wants_tls, int timeout_seconds)
{
    LDAP *ldap = link->ldap;
    // The RFC 1823 open calls start at protocol version 2, which directory
    // servers refuse today.
    int version = LDAP_VERSION3;
    struct timeval limit = {timeout_seconds, 0};
    link->wait_milliseconds = timeout_seconds * 1000;
    link->connection_callback.lc_add = add_bounded_reads;
    link->connection_callback.lc_del = nothing_to_remove;
    link->connection_callback.lc_arg = link;
    int result = ldap_set_option(ldap, LDAP_OPT_PROTOCOL_VERSION, &version);
    if (result == LDAP_OPT_SUCCESS)
        result = ldap_set_option(ldap, LDAP_OPT_NETWORK_TIMEOUT, &limit);
    if (result == LDAP_OPT_SUCCESS)
        result = ldap_set_option(ldap, LDAP_OPT_TIMEOUT, &limit);
    // A search continues on no other server than the ones configured.
    if (result == LDAP_OPT_SUCCESS)
        result = ldap_set_option(ldap, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    if (result == LDAP_OPT_SUCCESS)
        result = ldap_set_option(ldap, LDAP_OPT_CONNECT_CB, &link->connection_callback);
    if (result == LDAP_OPT_SUCCESS && wants_tls) {
        // The name in the certificate is checked by the handle's setting;
        // the chain by its TLS context's.
        int demand = LDAP_OPT_X_TLS_DEMAND;
        result = ldap_set_option(ldap, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
        if (result == LDAP_OPT_SUCCESS && !library_context_verifies)
            result = make_verifying_context(ldap);
    }
    return result;
}

}  // namespace

void directory_prepare(void)
{
    // Reading a global option makes the library read its defaults now.
    int version = 0;
    ldap_get_option(nullptr, LDAP_OPT_PROTOCOL_VERSION, &version);
    int required = LDAP_OPT_X_TLS_NEVER;
    ldap_get_option(nullptr, LDAP_OPT_X_TLS_REQUIRE_CERT, &required);
    library_context_verifies = required == LDAP_OPT_X_TLS_DEMAND || required == LDAP_OPT_X_TLS_HARD;
}

int directory_open(const DirectoryTarget *target, DirectoryLink *link, char *detail, size_t size)
{
    copy_bounded(detail, "", size);
    link->handle = nullptr;
    int wants_tls = target->start_tls;
    for (int i = 0; target->host_list == nullptr && i < target->server_count; i++)
        wants_tls |= target->servers[i].secure;

    OpenLink *opened = static_cast<OpenLink *>(xcalloc(1, sizeof *opened));
    if (target->host_list != nullptr) {
        opened->ldap = ldap_init(target->host_list, target->port);
    } else {
        char *urls = server_urls(target->servers, target->server_count);
        if (ldap_initialize(&opened->ldap, urls) != LDAP_SUCCESS)
            opened->ldap = nullptr;
        xrelease(urls);
    }
    if (opened->ldap == nullptr) {
        xrelease(opened);
        return directory_unreachable;
    }

    int outcome = directory_opened;
    int result = set_options(opened, wants_tls, target->timeout_seconds);
    if (result != LDAP_OPT_SUCCESS) {
        describe_failure(opened->ldap, result, detail, size);
        outcome = wants_tls ? directory_tls_failed : directory_unreachable;
    } else if ((result = ldap_connect(opened->ldap)) != LDAP_SUCCESS) {
        // A plain connection that fails leaves no message; a TLS handshake
        // that fails says why.
        char *message = nullptr;
        ldap_get_option(opened->ldap, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message);
        outcome = wants_tls && message != nullptr && message[0] != '\0' ? directory_tls_failed : directory_unreachable;
        ldap_memfree(message);
        describe_failure(opened->ldap, result, detail, size);
    } else if (target->start_tls && !ldap_tls_inplace(opened->ldap)) {
        result = ldap_start_tls_s(opened->ldap, nullptr, nullptr);
        if (result != LDAP_SUCCESS) {
            // A positive code is the server's answer to the request; the
            // library's own failures (the handshake) are negative.
            outcome = result > 0 ? directory_tls_refused : directory_tls_failed;
            describe_failure(opened->ldap, result, detail, size);
        }
    }
    if (outcome != directory_opened) {
        ldap_unbind(opened->ldap);
        xrelease(opened);
        return outcome;
    }
    link->handle = opened;
    return directory_opened;
}

int directory_bind(DirectoryLink *link, const char *dn, const char *password, char *detail, size_t size)
{
    OpenLink *opened = static_cast<OpenLink *>(link->handle);
    int result = note_result(opened, ldap_simple_bind_s(opened->ldap, dn, password));
    copy_bounded(detail, result == LDAP_SUCCESS ? "" : ldap_err2string(result), size);
    return result == LDAP_SUCCESS;
}

DirectorySearchStatus directory_search_subtree(DirectoryLink *link, const char *base, const char *filter,
                                               int entry_limit, int *entries, char **first_dn)
{
    OpenLink *opened = static_cast<OpenLink *>(link->handle);
    *entries = 0;
    *first_dn = nullptr;
    char no_attributes[] = LDAP_NO_ATTRS;
    char *attributes[] = {no_attributes, nullptr};
    struct timeval limit = {opened->wait_milliseconds / 1000, 0};
    LDAPMessage *answer = nullptr;
    int result = note_result(opened, ldap_search_ext_s(opened->ldap, base, LDAP_SCOPE_SUBTREE, filter, attributes,
                                                       1, nullptr, nullptr, &limit, entry_limit, &answer));
    DirectorySearchStatus status = result == LDAP_SUCCESS             ? directory_search_done
                                   : result == LDAP_SIZELIMIT_EXCEEDED ? directory_search_size_exceeded
                                                                       : directory_search_error;
    if (status == directory_search_done) {
        *entries = ldap_count_entries(opened->ldap, answer);
        LDAPMessage *first = *entries > 0 ? ldap_first_entry(opened->ldap, answer) : nullptr;
        char *name = first != nullptr ? ldap_get_dn(opened->ldap, first) : nullptr;
        if (name != nullptr)
            *first_dn = xstrdup(name);
        ldap_memfree(name);
    }
    ldap_msgfree(answer);
    return status;
}

// The StartTLS request waits no longer than LDAP_OPT_TIMEOUT, set per link.
int directory_start_tls_bounded(void)
{
    return 1;
}

int directory_entry_names(DirectoryLink *link, const char *dn, const char *attribute, const char *name, char *detail,
                          size_t size)
{
    OpenLink *opened = static_cast<OpenLink *>(link->handle);
    copy_bounded(detail, "", size);
    char *wanted = xstrdup(attribute);
    char *attributes[] = {wanted, nullptr};
    struct timeval limit = {opened->wait_milliseconds / 1000, 0};
    LDAPMessage *answer = nullptr;
    int result = note_result(opened, ldap_search_ext_s(opened->ldap, dn, LDAP_SCOPE_BASE, "(objectClass=*)",
                                                       attributes, 0, nullptr, nullptr, &limit, 1, &answer));
    xrelease(wanted);
    LDAPMessage *entry = result == LDAP_SUCCESS ? ldap_first_entry(opened->ldap, answer) : nullptr;
    if (result != LDAP_SUCCESS)
        describe_failure(opened->ldap, result, detail, size);
    else if (entry == nullptr)
        copy_bounded(detail, "no entry", size);
    // Every attribute that came back is the one asked for (under its own
    // spelling, or a subtype of it), so all their values count.
    int found = directory_name_unread;
    BerElement *position = nullptr;
    for (char *type = entry != nullptr ? ldap_first_attribute(opened->ldap, entry, &position) : nullptr;
         type != nullptr; type = ldap_next_attribute(opened->ldap, entry, position)) {
        struct berval **values = ldap_get_values_len(opened->ldap, entry, type);
        for (int i = 0; values != nullptr && values[i] != nullptr; i++)
            found = entry_name_weigh(found, values[i]->bv_val, values[i]->bv_len, name);
        ldap_value_free_len(values);
        ldap_memfree(type);
    }
    if (position != nullptr)
        ber_free(position, 0);
    if (entry != nullptr && found == directory_name_unread)
        copy_bounded(detail, "the entry shows no value of it", size);
    ldap_msgfree(answer);
    return found;
}

const char *directory_trust_source(void)
{
    return "TLS_CACERT of ldap.conf, LDAPTLS_CACERT";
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
    ldap_unbind(opened->ldap);
    xrelease(opened);
    link->handle = nullptr;
}
