#include <cstring>

#include "common/wipe_secret.h"
#include "statwell/request/auth_token.h"
#include "statwell/request/ended_sessions.h"
#include "statwell/log/error_log.h"
#include "statwell/pages/fleet_page.h"
#include "statwell/pages/pages.h"
#include "statwell/proxy/query_proxy.h"
#include "statwell/statwell.h"

const char *const default_proxy_host = "localhost";

namespace {

// Log out: records the session of the request's token as ended, so that
// no link of it opens again, and answers with the login form. A request
// without an accepted token has no session to end. When the file cannot
// be written, the page says so: the session is still open.
int log_out(PageRequest *request)
{
    const char *user_name = request->user_name ? request->user_name : "";
    const char *session = auth_session(request);
    if (session == nullptr) {
        print_login_form(request->host, request->port, user_name);
        return 0;
    }
    if (end_session(session, start_time) != 0) {
        report_error_page(request, status_internal_error, ended_sessions_remedy(), ended_sessions_cause());
        return 1;
    }
    print_logged_out_form(request->host, request->port, user_name);
    return 0;
}

}  // namespace

int serve_request(PageRequest *request)
{
    if (request == nullptr) {
        print_login_form(default_proxy_host, default_proxy_port, "");
        return 1;
    }
    if (request->authorization_malformed) {
        report_error_page(request, status_bad_request,
                          "The Authorization header holds Basic credentials that do not decode to NAME:PASSWORD.\n",
                          nullptr);
        return 1;
    }
    if (request->view == view_fleet)
        return serve_fleet(request);
    // Fail closed: without the file of ended sessions no token is trusted.
    if (auth_session_unknown()) {
        // The page's links carry no token: none is trusted now.
        PageRequest without_token = *request;
        without_token.auth = nullptr;
        without_token.passwd = nullptr;
        report_error_page(&without_token, status_internal_error, ended_sessions_remedy(), ended_sessions_cause());
        return 1;
    }
    if (strcmp(request->operation, "logout") == 0)
        return log_out(request);
    // A refused token ends the session; no page is asked for without the
    // credentials it held, unless the request brought a password of its own.
    if (auth_token_refused() && request->passwd == nullptr) {
        print_session_ended_form(request->host, request->port, request->user_name ? request->user_name : "");
        return 0;
    }
    if (strcmp(request->operation, "authenticate") == 0) {
        print_login_form(request->host, request->port, request->user_name ? request->user_name : "");
        return 0;
    }
    int status = query_proxy(request);
    // Credentials of the Authorization header serve this request only.
    if (request->authorization_credentials && request->passwd != nullptr)
        wipe_secret(request->passwd, strlen(request->passwd));
    return status;
}
