#include "statwell/auth_token.h"

#include <cstdio>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "statwell/token_cipher.h"
#include "statwell/token_seal.h"

int token_key_needed_but_missing = 0;

static char token_text[1024];
// A sealed token of a full token_text: 4 * ceil((12 + 1023 + 16) / 3) + 1.
static char sealed_text[1408];

// A request without a host goes to the default proxy host and its pages'
// links name that host, so the token is made for it: made for the empty
// host, it would be refused by the very next page.
void make_auth_token(PageRequest *request)
{
    xrelease(request->auth);
    request->auth = nullptr;
    if (request->passwd == nullptr || request->passwd[0] == '\0')
        return;
    snprintf(token_text, sizeof token_text, "%s|%d|%s|%s", request->host ? request->host : default_proxy_host,
             start_time,
             request->user_name ? request->user_name : "", request->passwd);
    if (seal_token(token_text, sealed_text, sizeof sealed_text))
        request->auth = xstrdup(sealed_text);
    else if (!token_key_ready())
        token_key_needed_but_missing = 1;
    cipher_wipe(token_text, sizeof token_text);
}

void read_auth_token(PageRequest *request)
{
    xrelease(request->passwd);
    request->passwd = nullptr;
    if (request->auth == nullptr)
        return;
    const char *host = request->host ? request->host : "";
    if (strlen(request->auth) < strlen(host) + 4)
        return;
    if (!open_token(request->auth, token_text, sizeof token_text)) {
        if (!token_key_ready())
            token_key_needed_but_missing = 1;
        return;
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
    if (count == 4) {
        long long issued = read_decimal(fields[1]);
        if (issued + token_lifetime >= start_time && equal_ignoring_case(fields[0], host)) {
            xrelease(request->user_name);
            request->user_name = xstrdup(fields[2]);
            request->passwd = xstrdup(fields[3]);
        }
    }
    cipher_wipe(token_text, sizeof token_text);
}
