#include <cstring>

#include "common/wipe_secret.h"
#include "statwell/auth_token.h"
#include "statwell/error_log.h"
#include "statwell/fleet_page.h"
#include "statwell/pages.h"
#include "statwell/query_proxy.h"
#include "statwell/statwell.h"

const char *const default_proxy_host = "localhost";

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
