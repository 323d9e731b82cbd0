#include <cstring>

#include "common/memory.h"
#include "statwell/pages.h"
#include "statwell/query_proxy.h"
#include "statwell/statwell.h"

int serve_request(PageRequest *request)
{
    if (request == nullptr) {
        print_login_form("localhost", 3128, "");
        return 1;
    }
    if (request->host == nullptr)
        request->host = xstrdup("localhost");
    if (request->port == 0)
        request->port = 3128;
    if (request->operation == nullptr)
        request->operation = xstrdup("");
    if (strcmp(request->operation, "authenticate") == 0) {
        print_login_form(request->host[0] ? request->host : "localhost", request->port,
                         request->user_name ? request->user_name : "");
        return 0;
    }
    return query_proxy(request);
}
