#include "statwell/pages.h"

#include <cstdio>

#include "common/host_name.h"
#include "common/http_date.h"
#include "statwell/html_escape.h"
#include "statwell/make_link.h"
#include "statwell/statwell.h"

const char *page_status_reason(PageStatus status)
{
    switch (status) {
    case status_ok:
        return "OK";
    case status_bad_request:
        return "Bad Request";
    case status_forbidden:
        return "Forbidden";
    case status_content_too_large:
        return "Content Too Large";
    case status_internal_error:
        return "Internal Server Error";
    case status_bad_gateway:
        return "Bad Gateway";
    case status_gateway_timeout:
        return "Gateway Timeout";
    }
    return "Internal Server Error";
}

void print_page_header(PageStatus status)
{
    if (status != status_ok)
        printf("Status: %d %s\r\n", static_cast<int>(status), page_status_reason(status));
    fputs("Content-type: text/html; charset=utf-8\r\n\r\n", stdout);
}

// Writes the login form page, with the notice (when not null) as a
// paragraph of its own above the form.
static void write_login_form(const char *host, int port, const char *user_name, const char *notice)
{
    print_page_header(status_ok);
    fputs("<HTML><HEAD><TITLE>Cache Manager Interface</TITLE></HEAD>\n", stdout);
    fputs("<BODY><H1>Cache Manager Interface</H1>\n", stdout);
    fputs("<P>This is a WWW interface to the instrumentation interface\n", stdout);
    fputs("for the Pelvane object cache.</P>\n", stdout);
    fputs("<HR>\n", stdout);
    if (notice != nullptr) {
        fputs("<P CLASS=\"notice\">", stdout);
        print_escaped(notice);
        fputs("</P>\n", stdout);
    }
    fputs("<FORM METHOD=\"POST\" ACTION=\"", stdout);
    print_escaped(cgi_path);
    fputs("\">\n", stdout);
    fputs("<TABLE BORDER=\"0\" CELLPADDING=\"10\" CELLSPACING=\"1\">\n", stdout);
    fputs("<TR><TH ALIGN=\"left\">Cache Host:</TH><TD><INPUT NAME=\"host\" ", stdout);
    fputs("SIZE=30 VALUE=\"", stdout);
    print_escaped(host);
    fputs("\"></TD></TR>\n", stdout);
    fputs("<TR><TH ALIGN=\"left\">Cache Port:</TH><TD><INPUT NAME=\"port\" ", stdout);
    printf("SIZE=30 VALUE=\"%d\"></TD></TR>\n", port);
    fputs("<TR><TH ALIGN=\"left\">Manager name:</TH><TD><INPUT NAME=\"user_name\" ", stdout);
    fputs("SIZE=30 VALUE=\"", stdout);
    print_escaped(user_name);
    fputs("\"></TD></TR>\n", stdout);
    fputs("<TR><TH ALIGN=\"left\">Password:</TH><TD><INPUT TYPE=\"password\" NAME=\"passwd\" ", stdout);
    fputs("SIZE=30 VALUE=\"\"></TD></TR>\n", stdout);
    fputs("</TABLE><BR CLEAR=\"all\">\n", stdout);
    fputs("<INPUT TYPE=\"submit\" VALUE=\"Continue...\">\n", stdout);
    fputs("</FORM>\n", stdout);
    print_footer(nullptr);
}

void print_login_form(const char *host, int port, const char *user_name)
{
    write_login_form(host, port, user_name, nullptr);
}

void print_session_ended_form(const char *host, int port, const char *user_name)
{
    write_login_form(host, port, user_name,
                     "Your session has ended (expired, or made for another proxy); log in again.");
}

void print_error_page(PageStatus status, const char *message, const PageRequest *request)
{
    print_page_header(status);
    fputs("<HTML><HEAD><TITLE>Cache Manager Error</TITLE></HEAD>\n", stdout);
    fputs("<BODY><H1>Cache Manager Error</H1>\n", stdout);
    fputs("<P>\n", stdout);
    print_escaped(message);
    fputs("</P>\n", stdout);
    print_footer(request);
}

void print_footer(const PageRequest *request)
{
    if (request != nullptr) {
        // A cut link is still a link to the form; the page shows it as it is.
        char link[link_size];
        (void)make_logout_link(link, sizeof link, request);
        fputs("<P CLASS=\"logout\"><A HREF=\"", stdout);
        print_escaped(link);
        fputs("\">Log out</A></P>\n", stdout);
    }
    const char *host = local_host_name();
    fputs("<HR>\n", stdout);
    fputs("<ADDRESS>\n", stdout);
    fputs("Generated ", stdout);
    print_escaped(format_http_date(static_cast<time_t>(start_time)));
    fputs(", by ", stdout);
    print_escaped(program_name);
    fputs("/", stdout);
    print_escaped(version_string);
    fputs("@", stdout);
    print_escaped(host ? host : "unknown");
    fputs("\n", stdout);
    fputs("</ADDRESS></BODY></HTML>\n", stdout);
}
