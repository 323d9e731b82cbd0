/*
 * Builds the links of a page from its request: the two shorter functions fix the extra text or the
 * operation, and make_link_with does the writing.
 */
#include "statwell/pages/make_link.h"

#include "common/percent.h"
#include "common/text.h"

int make_link(char *link, size_t size, const PageRequest *request, const char *operation)
{
    return make_link_with(link, size, request, operation, "");
}

int make_link_with(char *b, size_t size, const PageRequest *request, const char *operation, const char *extra)
{
    // The appends carry on from the terminator, so the buffer starts as empty text. This write
    // comes before any check of size, which must therefore be at least 1.
    b[0] = '\0';
    // Each step runs only when all before it fitted, so a cut link ends
    // where it was cut.
    return append_bounded(b, size, cgi_path) && append_bounded(b, size, "?host=") &&
           percent_encode_append(b, size, request->host) && append_format(b, size, "&port=%d", request->port) &&
           append_bounded(b, size, "&user_name=") && percent_encode_append(b, size, request->user_name) &&
           append_bounded(b, size, "&operation=") && percent_encode_append(b, size, operation) &&
           append_bounded(b, size, "&auth=") && percent_encode_append(b, size, request->auth) &&
           append_bounded(b, size, extra);
}

int make_logout_link(char *link, size_t size, const PageRequest *request)
{
    return make_link(link, size, request, "logout");
}
