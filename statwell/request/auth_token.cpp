#include "statwell/request/auth_token.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/percent.h"
#include "common/text.h"
#include "common/wipe_secret.h"
#include "statwell/key/key_path.h"
#include "statwell/log/error_log.h"
#include "statwell/request/ended_sessions.h"
#include "statwell/request/token_cipher.h"
#include "statwell/request/token_seal.h"

namespace {

char token_text[1024];
// A sealed token of a full token_text: the URL-safe Base64 of nonce,
// ciphertext and tag, without padding, and its terminator.
char sealed_text[1408];
enum { full_sealed_bytes = token_nonce_size + (sizeof token_text - 1) + token_tag_size };
static_assert(sizeof sealed_text >=
                  full_sealed_bytes / 3 * 4 + (full_sealed_bytes % 3 ? full_sealed_bytes % 3 + 1 : 0) + 1,
              "a sealed full token must fit sealed_text");

// Appends a text field of the token: '%' and '|' written as %25 and %7C,
// so that no byte of the field is lost and '|' only ever separates
// fields. Returns 0 when it did not fit.
int append_token_field(char *destination, size_t size, const char *text)
{
    size_t used = 0;
    if (!text_end(destination, size, &used))
        return 0;
    for (const char *p = text ? text : ""; *p != '\0'; p++) {
        const char *piece = *p == '%' ? "%25" : *p == '|' ? "%7C" : nullptr;
        size_t need = piece ? 3 : 1;
        if (used + need >= size) {
            destination[used] = '\0';
            return 0;
        }
        if (piece) {
            memcpy(destination + used, piece, 3);
        } else {
            destination[used] = *p;
        }
        used += need;
    }
    destination[used] = '\0';
    return 1;
}

// The session of this run's accepted token, carried on by the token this
// run makes, until a password is typed or dropped after it: a typed
// password is a login, which starts a session of its own.
char token_session[session_text_size];
// Whether a token of this run was not accepted because the file of ended
// sessions could not be read.
int session_unknown_seen = 0;

}  // namespace

const char *auth_session(const PageRequest *request)
{
    return request->passwd != nullptr && token_session[0] != '\0' ? token_session : nullptr;
}

void auth_session_forget(void)
{
    token_session[0] = '\0';
}

int auth_session_unknown(void)
{
    return session_unknown_seen;
}

AuthTokenOutcome make_auth_token(PageRequest *request)
{
    xrelease(request->auth);
    request->auth = nullptr;
    if (request->passwd == nullptr || request->passwd[0] == '\0')
        return auth_token_done;
    char session[session_text_size];
    const char *carried = auth_session(request);
    if (carried != nullptr)
        copy_bounded(session, carried, sizeof session);
    else if (make_session_id(session) != 0) {
        // No token without a session of its own: the page works, its links
        // carry none, and the line says why.
        log_event(request, "no token made: the system's random source failed");
        return auth_token_done;
    }
    token_text[0] = '\0';
    // A token that does not hold its fields whole would open to another
    // password: better none.
    int whole = append_token_field(token_text, sizeof token_text, request->host) &&
                append_format(token_text, sizeof token_text, "|%d|%d|%s|", port_or_default(request->port), start_time,
                              session) &&
                append_token_field(token_text, sizeof token_text, request->user_name) &&
                append_bounded(token_text, sizeof token_text, "|") &&
                append_token_field(token_text, sizeof token_text, request->passwd);
    AuthTokenOutcome outcome = auth_token_done;
    if (whole && seal_token(token_text, sealed_text, sizeof sealed_text) == 0)
        request->auth = xstrdup(sealed_text);
    else if (whole && (!token_key_ready() || cipher_problem() != nullptr))
        outcome = auth_token_unusable;
    wipe_secret(token_text, sizeof token_text);
    return outcome;
}

namespace {

// Whether a token of this run was refused, and the reasons not yet logged.
int token_refused = 0;
enum { max_kept_refusals = 4 };
const char *kept_refusals[max_kept_refusals];
int kept_refusal_count = 0;

}  // namespace

void refuse_auth_token(const char *reason)
{
    if (kept_refusal_count < max_kept_refusals)
        kept_refusals[kept_refusal_count++] = reason;
    token_refused = 1;
}

void log_token_refusals(const PageRequest *request)
{
    for (int i = 0; i < kept_refusal_count; i++) {
        char what[256] = "token refused: ";
        append_bounded(what, sizeof what, kept_refusals[i]);
        log_event(request, what);
    }
    kept_refusal_count = 0;
}

int auth_token_refused(void)
{
    return token_refused;
}

void auth_token_start(void)
{
    token_refused = 0;
    token_session[0] = '\0';
    session_unknown_seen = 0;
    kept_refusal_count = 0;
}

const char *token_proxy_mismatch(const char *host, int port, const PageRequest *request)
{
    if (request->host == nullptr || !equal_ignoring_case(host, request->host))
        return "made for another host";
    if (port != port_or_default(request->port))
        return "made for another port";
    return nullptr;
}

AuthTokenOutcome read_auth_token(PageRequest *request)
{
    xrelease(request->passwd);
    request->passwd = nullptr;
    auth_session_forget();
    if (request->auth == nullptr)
        return auth_token_done;
    const char *host = request->host ? request->host : "";
    if (strlen(request->auth) < strlen(host) + 4) {
        refuse_auth_token("it does not open");
        return auth_token_done;
    }
    if (!open_token(request->auth, token_text, sizeof token_text)) {
        if (!token_key_ready() || cipher_problem() != nullptr)
            return auth_token_unusable;  // the key's or the cipher's error page tells it
        refuse_auth_token("it does not open (damaged, or sealed under another key)");
        return auth_token_done;
    }
    // Exactly six fields split at '|': host, port, issue time, session,
    // manager name, password; the texts decoded after the split. A token of
    // five, without a session, was made by an earlier release.
    enum { field_count = 6 };
    char *fields[field_count];
    int count = 0;
    for (char *cursor = token_text; cursor != nullptr; count++) {
        char *bar = strchr(cursor, '|');
        if (bar != nullptr)
            *bar++ = '\0';
        if (count < field_count)
            fields[count] = cursor;
        cursor = bar;
    }
    if (count == field_count - 1) {
        refuse_auth_token("made by an earlier release, without a session");
    } else if (count != field_count || !is_session_id(fields[3])) {
        refuse_auth_token("it does not open (not six fields)");
    } else {
        percent_decode(fields[0], 0);
        percent_decode(fields[4], 0);
        percent_decode(fields[5], 0);
        const char *mismatch = token_proxy_mismatch(fields[0], read_decimal(fields[1]), request);
        if (static_cast<long long>(read_decimal(fields[2])) + token_lifetime < start_time) {
            refuse_auth_token("expired");
        } else if (mismatch != nullptr) {
            refuse_auth_token(mismatch);
        } else {
            SessionState state = session_state(fields[3]);
            if (state == session_ended) {
                refuse_auth_token("its session was ended by Log out");
            } else if (state == session_unknown) {
                session_unknown_seen = 1;  // the error page tells it
            } else {
                xrelease(request->user_name);
                request->user_name = xstrdup(fields[4]);
                request->passwd = xstrdup(fields[5]);
                copy_bounded(token_session, fields[3], sizeof token_session);
            }
        }
    }
    wipe_secret(token_text, sizeof token_text);
    return auth_token_done;
}

void tokens_unusable_page(const PageRequest *request)
{
    char reason[1024];
    if (!token_key_ready()) {
        snprintf(reason, sizeof reason, "token key %s cannot be read: %s", token_key_path(), token_key_cause());
        report_error_page(request, status_internal_error, token_key_remedy(), reason);
        return;
    }
    const char *problem = cipher_problem();
    char message[1024];
    snprintf(message, sizeof message,
             "statwell cannot seal or open the tokens that carry a login from page to page: %s. Install or repair "
             "it; until then no one can log in.\n",
             problem ? problem : "");
    snprintf(reason, sizeof reason, "token cipher cannot be used: %s", problem ? problem : "");
    report_error_page(request, status_internal_error, message, reason);
}
