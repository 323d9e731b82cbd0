/*
 * Writes the markup around a page's content straight into the page's output buffer, so the order
 * of calls is the order on the page. page_frame_head belongs inside an open head element, the
 * other pieces in the body. Both link paragraphs build their links through add_link, which takes
 * the operation from the request and the rest from its extra parameters.
 */
#include "statwell/pages/page_frame.h"

#include <cstdio>
#include <cstring>

#include "common/host_port.h"

#include "statwell/pages/make_link.h"
#include "statwell/pages/page_assets.h"
#include "statwell/pages/page_output.h"

void page_frame_head(int refresh)
{
    page_output_text("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>");
    // The style goes out unescaped, with nothing added inside the element: the policy's hash
    // covers its exact bytes, and one more newline would make the browser refuse it.
    page_output_text(page_style);
    page_output_text("</style>");
    if (refresh != 0) {
        char meta[64];
        snprintf(meta, sizeof meta, "<meta http-equiv=\"refresh\" content=\"%d\">", refresh);
        page_output_text(meta);
    }
}

namespace {

// Adds one link of the paragraph: a blank, then the link for the page's
// operation with the extra parameters, around label.
void add_link(const PageRequest *request, const char *extra, const char *label)
{
    // A cut link is still a link to statwell; the page shows it as it is.
    char link[link_size];
    (void)make_link_with(link, sizeof link, request, request->operation, extra);
    page_output_text(" <A HREF=\"");
    page_output_escaped(link);
    page_output_text("\">");
    page_output_text(label);
    page_output_text("</A>");
}

}  // namespace

void page_frame_where(const PageRequest *request, int menu_page)
{
    const char *host = request->host ? request->host : "";
    // Brackets keep the address apart from the port: "::1" with port 3128 reads "[::1]:3128", not
    // "::1:3128".
    int bracketed = host_port_is_ipv6(host, strlen(host));
    char port[16];
    snprintf(port, sizeof port, ":%d", port_or_default(request->port));
    page_output_text("<SPAN CLASS=\"where\">");
    if (bracketed)
        page_output_text("[");
    page_output_escaped(host);
    if (bracketed)
        page_output_text("]");
    page_output_text(port);
    page_output_text(" \xC2\xB7 ");
    page_output_escaped(menu_page ? "menu" : request->operation);
    page_output_text("</SPAN>");
}

void page_frame_links(const PageRequest *request, int menu_page)
{
    page_output_text("<P CLASS=\"page-links\">");
    page_frame_where(request, menu_page);
    page_output_text(" \xC2\xB7 Refresh:");
    add_link(request, "&refresh=10", "10 s");
    add_link(request, "&refresh=60", "60 s");
    add_link(request, "", "off");
    if (!menu_page) {
        // The blank after \xB7 must stay: a hex escape takes in every hex digit that follows it,
        // and the "E" of "Export" is one.
        page_output_text(" \xC2\xB7 Export:");
        add_link(request, "&format=csv", "CSV");
        add_link(request, "&format=json", "JSON");
    }
    page_output_text("</P>\n");
}

void page_frame_fleet_links(const PageRequest *request)
{
    page_output_text("<P CLASS=\"page-links\">Refresh:");
    add_link(request, "&view=fleet&refresh=10", "10 s");
    add_link(request, "&view=fleet&refresh=60", "60 s");
    // Even "off" names the view, since add_link by itself writes only the request's operation.
    add_link(request, "&view=fleet", "off");
    page_output_text(" | Export:");
    add_link(request, "&view=fleet&format=csv", "CSV");
    add_link(request, "&view=fleet&format=json", "JSON");
    page_output_text("</P>\n");
}

void page_frame_menu_legend(void)
{
    page_output_text("<P CLASS=\"legend\">Marks: <font color=\"#FF0000\">red</font> reports are protected: "
                     "they are asked for with the manager's name and password of this session; "
                     "\"(requires authentication)\" marks one that needs them, and its link logs in. "
                     "\"(disabled)\" and \"(hidden)\" mark reports that the proxy has switched off or keeps "
                     "out of its menu; the \".\" after one asks for it all the same.</P>\n");
}

void page_frame_sort_script(void)
{
    page_output_text("<script>");
    // As with the style, the hash holds only for these exact bytes, so the newline comes after the
    // closing tag.
    page_output_text(sort_script);
    page_output_text("</script>\n");
}
