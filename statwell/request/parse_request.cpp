#include "statwell/request/parse_request.h"

#include <cstdlib>
#include <cstring>

#include "common/base64.h"
#include "common/memory.h"
#include "common/percent.h"
#include "common/text.h"
#include "common/wipe_secret.h"
#include "statwell/request/auth_token.h"

namespace {

void set_text(char **field, const char *value)
{
    xrelease(*field);
    *field = xstrdup(value);
}

// What parsing keeps between parameters: the host and port of the proxy
// that the last accepted token serves (null and 0 when none was accepted),
// and whether a token needed the key and it could not be read.
struct ParseState {
    char *token_host;
    int token_port;
    int tokens_unusable;
};

void forget_token_proxy(ParseState *state)
{
    xrelease(state->token_host);
    state->token_host = nullptr;
}

// Drops the password of an accepted token when a later parameter moves
// the request to a proxy that the token does not serve.
void drop_token_password_if_moved(PageRequest *request, ParseState *state)
{
    if (state->token_host == nullptr)
        return;
    const char *mismatch = token_proxy_mismatch(state->token_host, state->token_port, request);
    if (mismatch != nullptr) {
        refuse_auth_token(mismatch);
        xrelease(request->passwd);
        request->passwd = nullptr;
        auth_session_forget();
        forget_token_proxy(state);
    }
}

// Applies one decoded parameter. An empty value leaves host, port, manager
// name, password and token as they were; an empty operation is kept.
void apply_parameter(PageRequest *request, ParseState *state, const char *key, const char *value)
{
    int filled = value[0] != '\0';
    if (equal_ignoring_case(key, "host")) {
        if (filled) {
            set_text(&request->host, value);
            drop_token_password_if_moved(request, state);
        }
    } else if (equal_ignoring_case(key, "user_name")) {
        if (filled)
            set_text(&request->user_name, value);
    } else if (equal_ignoring_case(key, "passwd")) {
        if (filled) {
            set_text(&request->passwd, value);
            auth_session_forget();  // a typed password is a login of its own
        }
    } else if (equal_ignoring_case(key, "port")) {
        if (filled) {
            request->port = read_decimal(value);
            drop_token_password_if_moved(request, state);
        }
    } else if (equal_ignoring_case(key, "auth")) {
        if (filled) {
            set_text(&request->auth, value);
            if (read_auth_token(request) == auth_token_unusable)
                state->tokens_unusable = 1;
            forget_token_proxy(state);
            // Accepted, the token serves the request's proxy as it stands.
            if (request->passwd) {
                state->token_host = xstrdup(request->host);
                state->token_port = port_or_default(request->port);
            }
        }
    } else if (equal_ignoring_case(key, "operation")) {
        set_text(&request->operation, value);
    } else if (equal_ignoring_case(key, "refresh")) {
        unsigned long long seconds = 0;
        const char *end = read_whole_number(value, max_refresh_seconds, &seconds);
        if (end != nullptr && *end == '\0' && seconds >= min_refresh_seconds)
            request->refresh = static_cast<int>(seconds);
        else
            request->refresh = 0;
    } else if (equal_ignoring_case(key, "format")) {
        request->format = equal_ignoring_case(value, "csv")    ? format_csv
                          : equal_ignoring_case(value, "json")       ? format_json
                          : equal_ignoring_case(value, "prometheus") ? format_prometheus
                                                                     : format_html;
    } else if (equal_ignoring_case(key, "view")) {
        request->view = equal_ignoring_case(value, "fleet") ? view_fleet : view_proxy;
    }
}

// Gives the request the defaults for what it left out: the default proxy
// host and port, the empty operation. Parsing never stores an empty host.
void fill_defaults(PageRequest *request)
{
    if (request->host == nullptr)
        request->host = xstrdup(default_proxy_host);
    request->port = port_or_default(request->port);
    if (request->operation == nullptr)
        request->operation = xstrdup("");
    // Metrics of no operation named are those of the proxy's info report.
    if (request->format == format_prometheus && request->operation[0] == '\0') {
        xrelease(request->operation);
        request->operation = xstrdup("info");
    }
}

// Takes the manager's name and password from the web server's
// HTTP_AUTHORIZATION, "Basic" and the Base64 of "NAME:PASSWORD", for a
// request that brought no credentials or token of its own. Another scheme
// is left alone; a Basic value that does not decode marks the request.
void take_authorization_header(PageRequest *request)
{
    if (request->user_name != nullptr || request->passwd != nullptr || request->auth != nullptr)
        return;
    const char *header = getenv("HTTP_AUTHORIZATION");
    if (header == nullptr || !starts_with_ignoring_case(header, "Basic "))
        return;
    const char *value = header + 6;
    while (*value == ' ')
        value++;
    enum { credentials_size = 1024 };
    unsigned char decoded[credentials_size + 1];
    size_t count = 0;
    const char *colon = nullptr;
    if (base64_decode(value, decoded, credentials_size, &count)) {
        decoded[count] = '\0';
        colon = static_cast<const char *>(memchr(decoded, ':', count));
    }
    if (colon == nullptr || memchr(decoded, '\0', count) != nullptr) {
        request->authorization_malformed = 1;
    } else {
        size_t name_length = static_cast<size_t>(colon - reinterpret_cast<const char *>(decoded));
        request->user_name = static_cast<char *>(xmalloc(name_length + 1));
        memcpy(request->user_name, decoded, name_length);
        request->user_name[name_length] = '\0';
        request->passwd = xstrdup(colon + 1);
        request->authorization_credentials = 1;
    }
    wipe_secret(decoded, sizeof decoded);
}

}  // namespace

PageRequest *parse_request(const char *text, int *token_tokens_unusable)
{
    if (token_tokens_unusable)
        *token_tokens_unusable = 0;
    auth_token_start();
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    PageRequest *request = static_cast<PageRequest *>(xcalloc(1, sizeof(PageRequest)));
    ParseState state = {nullptr, 0, 0};
    const char *start = text;
    while (*start != '\0') {
        const char *end = strchr(start, '&');
        size_t length = end ? static_cast<size_t>(end - start) : strlen(start);
        if (length > 0) {
            char *parameter = static_cast<char *>(xmalloc(length + 1));
            memcpy(parameter, start, length);
            parameter[length] = '\0';
            char *equals = strchr(parameter, '=');
            if (equals) {
                *equals = '\0';
                percent_decode(parameter, 1);
                percent_decode(equals + 1, 1);
                apply_parameter(request, &state, parameter, equals + 1);
            }
            xrelease(parameter);
        }
        if (end == nullptr)
            break;
        start = end + 1;
    }
    forget_token_proxy(&state);
    // The token is made for the host the page's links will name, so the
    // defaults come first.
    fill_defaults(request);
    log_token_refusals(request);
    take_authorization_header(request);
    // A scrape and credentials from the Authorization header carry no
    // token: no page of theirs has links.
    if (!request->authorization_credentials && request->format != format_prometheus &&
        make_auth_token(request) == auth_token_unusable)
        state.tokens_unusable = 1;
    if (token_tokens_unusable)
        *token_tokens_unusable = state.tokens_unusable;
    return request;
}
