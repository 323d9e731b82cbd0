#include "statwell/auth_token.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/error_log.h"
#include "statwell/token_cipher.h"
#include "statwell/token_seal.h"

static char token_text[1024];
// A sealed token of a full token_text: the URL-safe Base64 of nonce,
// ciphertext and tag, without padding, and its terminator.
static char sealed_text[1408];
enum { full_sealed_bytes = token_nonce_size + (sizeof token_text - 1) + token_tag_size };
static_assert(sizeof sealed_text >=
                  full_sealed_bytes / 3 * 4 + (full_sealed_bytes % 3 ? full_sealed_bytes % 3 + 1 : 0) + 1,
              "a sealed full token must fit sealed_text");

int make_auth_token(PageRequest *request)
{
    xrelease(request->auth);
    request->auth = nullptr;
    if (request->passwd == nullptr || request->passwd[0] == '\0')
        return 0;
    snprintf(token_text, sizeof token_text, "%s|%d|%s|%s", request->host, start_time,
             request->user_name ? request->user_name : "", request->passwd);
    int key_missing = 0;
    if (seal_token(token_text, sealed_text, sizeof sealed_text))
        request->auth = xstrdup(sealed_text);
    else if (!token_key_ready())
        key_missing = 1;
    cipher_wipe(token_text, sizeof token_text);
    return key_missing;
}

int read_auth_token(PageRequest *request)
{
    xrelease(request->passwd);
    request->passwd = nullptr;
    if (request->auth == nullptr)
        return 0;
    const char *host = request->host ? request->host : "";
    if (strlen(request->auth) < strlen(host) + 4) {
        log_event(request, "token refused: it does not open");
        return 0;
    }
    if (!open_token(request->auth, token_text, sizeof token_text)) {
        if (!token_key_ready())
            return 1;  // the key's error page tells it
        log_event(request, "token refused: it does not open (damaged, or sealed under another key)");
        return 0;
    }
    // Four fields split at '|': host, issue time, manager name, password.
    char *fields[4];
    int count = 0;
    char *cursor = token_text;
    while (count < 4) {
        fields[count++] = cursor;
        char *bar = strchr(cursor, '|');
        if (bar == nullptr)
            break;
        *bar = '\0';
        cursor = bar + 1;
    }
    if (count < 4) {
        log_event(request, "token refused: it does not open (too few fields)");
    } else if (static_cast<long long>(read_decimal(fields[1])) + token_lifetime < start_time) {
        log_event(request, "token refused: expired");
    } else if (!equal_ignoring_case(fields[0], host)) {
        log_event(request, "token refused: made for another host");
    } else {
        xrelease(request->user_name);
        request->user_name = xstrdup(fields[2]);
        request->passwd = xstrdup(fields[3]);
    }
    cipher_wipe(token_text, sizeof token_text);
    return 0;
}
