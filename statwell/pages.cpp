/*
 * Builds the complete login and error pages. Each begins with a CGI header block printed to
 * stdout, while its body collects in the page buffer; a write of that buffer flushes stdout first,
 * so the headers lead. Both pages end with the shared footer, which closes the document, and then
 * a flush that sends what is still buffered.
 */
#include "statwell/pages.h"

#include <cstdio>

#include "common/host_name.h"
#include "common/http_date.h"
#include "statwell/page_headers.h"
#include "statwell/page_output.h"
#include "statwell/statwell.h"

// Writes the CGI header block of a page of statwell's own.
static void print_header_block(void)
{
    fputs("Content-type: text/html; charset=utf-8\r\n", stdout);
    print_page_headers();
    // The empty line ends the CGI headers; what follows it is the page.
    fputs("\r\n", stdout);
}

void print_login_form(const char *host, int port, const char *user_name)
{
    print_header_block();
    page_output_text("<HTML><HEAD><TITLE>Cache Manager Interface</TITLE></HEAD>\n");
    page_output_text("<BODY><H1>Cache Manager Interface</H1>\n");
    page_output_text("<P>This is a WWW interface to the instrumentation interface\n");
    page_output_text("for the Pelvane object cache.</P>\n");
    page_output_text("<HR>\n");
    page_output_text("<FORM METHOD=\"POST\" ACTION=\"");
    // Inside a quoted attribute a bare quote would end the value early, so the path is escaped
    // like the field values below.
    page_output_escaped(cgi_path);
    page_output_text("\">\n");
    page_output_text("<TABLE BORDER=\"0\" CELLPADDING=\"10\" CELLSPACING=\"1\">\n");
    page_output_text("<TR><TH ALIGN=\"left\">Cache Host:</TH><TD><INPUT NAME=\"host\" ");
    page_output_text("SIZE=30 VALUE=\"");
    page_output_escaped(host);
    page_output_text("\"></TD></TR>\n");
    page_output_text("<TR><TH ALIGN=\"left\">Cache Port:</TH><TD><INPUT NAME=\"port\" ");
    char port_field[64];
    // The longest 32-bit port value, -2147483648, makes 39 characters and a terminator, which fits
    // the 64 bytes.
    snprintf(port_field, sizeof port_field, "SIZE=30 VALUE=\"%d\"></TD></TR>\n", port);
    page_output_text(port_field);
    page_output_text("<TR><TH ALIGN=\"left\">Manager name:</TH><TD><INPUT NAME=\"user_name\" ");
    page_output_text("SIZE=30 VALUE=\"");
    page_output_escaped(user_name);
    page_output_text("\"></TD></TR>\n");
    page_output_text("<TR><TH ALIGN=\"left\">Password:</TH><TD><INPUT TYPE=\"password\" NAME=\"passwd\" ");
    page_output_text("SIZE=30 VALUE=\"\"></TD></TR>\n");
    page_output_text("</TABLE><BR CLEAR=\"all\">\n");
    page_output_text("<INPUT TYPE=\"submit\" VALUE=\"Continue...\">\n");
    page_output_text("</FORM>\n");
    print_footer();
    // The footer only adds to the buffer, so the flush has to come after it or the end of the page
    // would stay behind.
    page_output_flush();
}

void print_error_page(const char *message)
{
    print_header_block();
    page_output_text("<HTML><HEAD><TITLE>Cache Manager Error</TITLE></HEAD>\n");
    page_output_text("<BODY><H1>Cache Manager Error</H1>\n");
    page_output_text("<P>\n");
    page_output_escaped(message);
    page_output_text("</P>\n");
    print_footer();
    page_output_flush();
}

void print_footer(void)
{
    const char *host = local_host_name();
    page_output_text("<HR>\n");
    page_output_text("<ADDRESS>\n");
    page_output_text("Generated ");
    // The date shown is start_time, not the clock at the moment the footer is built.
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
