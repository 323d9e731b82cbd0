#include "statwell/pages/pages.h"

#include <cstdio>
#include <cstring>

#include "common/host_name.h"
#include "common/http_date.h"
#include "statwell/pages/make_link.h"
#include "statwell/pages/page_frame.h"
#include "statwell/pages/page_headers.h"
#include "statwell/pages/page_output.h"
#include "statwell/proxy/proxy_allowed.h"
#include "statwell/pages/render_menu.h"
#include "statwell/reply/status_reasons.h"
#include "statwell/statwell.h"

const char *page_status_reason(PageStatus status)
{
    const char *reason = http_status_reason(static_cast<int>(status));
    return reason != nullptr ? reason : "Internal Server Error";
}

void print_html_header_block(PageStatus status)
{
    if (status != status_ok)
        printf("Status: %d %s\r\n", static_cast<int>(status), page_status_reason(status));
    if (status == status_method_not_allowed)
        fputs("Allow: GET, HEAD, POST\r\n", stdout);
    fputs("Content-type: text/html; charset=utf-8\r\n", stdout);
    print_page_headers();
    fputs("\r\n", stdout);
}

namespace {

// The proxies that STATWELL_PROXIES names, when it names any: null when it
// is unset or "*".
const char *listed_proxies(void)
{
    const char *setting = proxy_setting();
    return setting != nullptr && strcmp(setting, "*") != 0 ? setting : nullptr;
}

// Writes the choices of the form's host and port fields, one for each
// entry of the list, which the fields still let a manager type over.
void write_proxy_choices(const char *list)
{
    const char *const fields[] = {"hosts", "ports"};
    for (const char *field : fields) {
        page_output_text("<DATALIST ID=\"");
        page_output_text(field);
        page_output_text("\">");
        const char *cursor = list;
        char host[256];
        int port = 0;
        int valid = 0;
        int ports[64];
        size_t ports_seen = 0;
        while (proxy_list_next(&cursor, host, sizeof host, &port, &valid)) {
            if (!valid)
                continue;
            if (field != fields[0]) {
                // Each port once: a port that several hosts share.
                size_t seen = 0;
                while (seen < ports_seen && ports[seen] != port)
                    seen++;
                if (seen < ports_seen)
                    continue;
                if (ports_seen < sizeof ports / sizeof ports[0])
                    ports[ports_seen++] = port;
            }
            page_output_text("<OPTION VALUE=\"");
            if (field == fields[0]) {
                page_output_escaped(host);
            } else {
                char digits[16];
                snprintf(digits, sizeof digits, "%d", port);
                page_output_text(digits);
            }
            page_output_text("\">");
        }
        page_output_text("</DATALIST>\n");
    }
}

// Writes the login form page with the status, and the notice (when not
// null) as a paragraph of its own above the form; an operation that is not
// null goes with the form, so that the login leads back to its report.
void write_login_form(PageStatus status, const char *host, int port, const char *user_name, const char *notice,
                      const char *operation)
{
    print_html_header_block(status);
    page_output_text("<HTML><HEAD><TITLE>Cache Manager Interface</TITLE>");
    page_frame_head(0);
    page_output_text("</HEAD>\n");
    page_output_text("<BODY><H1>Cache Manager Interface</H1>\n");
    page_output_text("<P>This is a WWW interface to the instrumentation interface\n");
    page_output_text("for the Pelvane object cache.</P>\n");
    page_output_text("<HR>\n");
    if (notice != nullptr) {
        page_output_text("<P CLASS=\"notice\">");
        page_output_escaped(notice);
        page_output_text("</P>\n");
    }
    page_output_text("<FORM METHOD=\"POST\" ACTION=\"");
    page_output_escaped(cgi_path);
    page_output_text("\">\n");
    page_output_text("<TABLE BORDER=\"0\" CELLPADDING=\"10\" CELLSPACING=\"1\">\n");
    const char *list = listed_proxies();
    page_output_text("<TR><TH ALIGN=\"left\">Cache Host:</TH><TD><INPUT NAME=\"host\" ");
    page_output_text("SIZE=30 VALUE=\"");
    page_output_escaped(host);
    page_output_text(list != nullptr ? "\" LIST=\"hosts\"></TD></TR>\n" : "\"></TD></TR>\n");
    page_output_text("<TR><TH ALIGN=\"left\">Cache Port:</TH><TD><INPUT NAME=\"port\" ");
    char port_field[64];
    snprintf(port_field, sizeof port_field, "SIZE=30 VALUE=\"%d\"%s></TD></TR>\n", port,
             list != nullptr ? " LIST=\"ports\"" : "");
    page_output_text(port_field);
    page_output_text("<TR><TH ALIGN=\"left\">Manager name:</TH><TD><INPUT NAME=\"user_name\" ");
    page_output_text("AUTOCOMPLETE=\"username\" ");
    page_output_text("SIZE=30 VALUE=\"");
    page_output_escaped(user_name);
    page_output_text("\"></TD></TR>\n");
    page_output_text("<TR><TH ALIGN=\"left\">Password:</TH><TD><INPUT TYPE=\"password\" NAME=\"passwd\" ");
    page_output_text("AUTOCOMPLETE=\"current-password\" ");
    page_output_text("SIZE=30 VALUE=\"\"></TD></TR>\n");
    page_output_text("</TABLE><BR CLEAR=\"all\">\n");
    if (operation != nullptr) {
        page_output_text("<INPUT TYPE=\"hidden\" NAME=\"operation\" VALUE=\"");
        page_output_escaped(operation);
        page_output_text("\">\n");
    }
    page_output_text("<INPUT TYPE=\"submit\" VALUE=\"Continue...\">\n");
    page_output_text("</FORM>\n");
    if (list != nullptr) {
        write_proxy_choices(list);
        page_output_text("<P CLASS=\"fleet\"><A HREF=\"");
        page_output_escaped(cgi_path);
        page_output_text("?view=fleet\">The listed proxies side by side</A></P>\n");
    }
    print_footer(nullptr);
    page_output_flush();
}

}  // namespace

namespace {

// Adds one link of the error page's paragraph, with a blank before it
// unless it is the first.
void add_error_link(const char *link, const char *label, int first)
{
    page_output_text(first ? "<A HREF=\"" : " <A HREF=\"");
    page_output_escaped(link);
    page_output_text("\">");
    page_output_text(label);
    page_output_text("</A>");
}

// Adds the error page's ways on: "Try again" (the same operation for the
// same proxy and name, with the token when the request has one; the
// login form without a request) and, with a token, "Back to the menu".
void write_error_links(const PageRequest *request)
{
    page_output_text("<P CLASS=\"page-links\">");
    if (request == nullptr) {
        add_error_link(cgi_path, "Try again", 1);
    } else {
        // A cut link is still a link to statwell; the page shows it as it is.
        char link[link_size];
        (void)make_link(link, sizeof link, request, request->operation ? request->operation : "");
        add_error_link(link, "Try again", 1);
        if (request->auth != nullptr) {
            (void)make_link(link, sizeof link, request, "menu");
            add_error_link(link, "Back to the menu", 0);
        }
    }
    page_output_text("</P>\n");
}

}  // namespace

void print_login_form(const char *host, int port, const char *user_name)
{
    write_login_form(status_ok, host, port, user_name, nullptr, nullptr);
}

void print_session_ended_form(const char *host, int port, const char *user_name)
{
    write_login_form(status_ok, host, port, user_name,
                     "Your session has ended (expired, logged out, or made for another proxy); log in again.",
                     nullptr);
}

void print_logged_out_form(const char *host, int port, const char *user_name)
{
    write_login_form(status_ok, host, port, user_name,
                     "You have logged out: the links of that session no longer open.", nullptr);
}

void print_refused_login_form(const PageRequest *request, int credentials_sent)
{
    const char *operation = menu_operation(request->operation) ? "the menu" : request->operation;
    char notice[1024];
    if (credentials_sent)
        snprintf(notice, sizeof notice, "The proxy refused this manager name and password for %s.", operation);
    else
        snprintf(notice, sizeof notice, "The proxy asks for a manager name and password for %s.", operation);
    write_login_form(status_forbidden, request->host, request->port, request->user_name ? request->user_name : "",
                     notice, menu_operation(request->operation) ? nullptr : request->operation);
}

void print_error_page(PageStatus status, const char *message, const PageRequest *request)
{
    print_html_header_block(status);
    page_output_text("<HTML><HEAD><TITLE>Cache Manager Error</TITLE>");
    page_frame_head(0);
    page_output_text("</HEAD>\n");
    page_output_text("<BODY><H1>Cache Manager Error</H1>\n");
    page_output_text("<P>\n");
    page_output_escaped(message);
    page_output_text("</P>\n");
    write_error_links(request);
    print_footer(request);
    page_output_flush();
}

void print_footer(const PageRequest *request)
{
    if (request != nullptr) {
        // A cut link is still a link to the form; the page shows it as it is.
        char link[link_size];
        (void)make_logout_link(link, sizeof link, request);
        page_output_text("<P CLASS=\"logout\"><A HREF=\"");
        page_output_escaped(link);
        page_output_text("\">Log out</A></P>\n");
    }
    const char *host = local_host_name();
    page_output_text("<HR>\n");
    page_output_text("<ADDRESS>\n");
    page_output_text("Generated ");
    page_output_escaped(format_http_date(static_cast<time_t>(start_time)));
    page_output_text(", by ");
    page_output_escaped(program_name);
    page_output_text("/");
    page_output_escaped(version_string);
    page_output_text("@");
    page_output_escaped(host ? host : "unknown");
    page_output_text("\n");
    page_output_text("</ADDRESS></BODY></HTML>\n");
}
