#include "statwell/pages/page_headers.h"

#include <cstdio>

#include "statwell/pages/page_assets.h"

namespace {

// What every response of statwell's keeps from the browser: a copy in a
// cache, the page's address (and its token) sent on as a Referer, and a
// frame of another site around it.
const char private_lines[] = "Cache-Control: no-store\r\n"
                             "Referrer-Policy: no-referrer\r\n"
                             "X-Frame-Options: DENY\r\n";

// The policy of statwell's own pages: they load nothing, their form goes
// back to statwell, and no page frames them; the one style element and the
// one script they hold run by their hashes (page_assets.h), nothing else.
const char page_policy[] = "default-src 'none'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

}  // namespace

void print_page_headers(void)
{
    fputs(private_lines, stdout);
    fputs("X-Content-Type-Options: nosniff\r\n", stdout);
    printf("Content-Security-Policy: %s; style-src 'sha256-%s'; script-src 'sha256-%s'\r\n", page_policy,
           page_style_sha256, sort_script_sha256);
}

void print_pass_through_headers(void)
{
    // A passed-through document comes from whatever server the link named:
    // it runs sandboxed, without script or access to statwell's origin, and
    // is never sniffed into another type. It fetches nothing, from
    // anywhere: its own inline style and data images are all it shows.
    fputs("Content-Security-Policy: sandbox; default-src 'none'; style-src 'unsafe-inline'; img-src data:\r\n"
          "X-Content-Type-Options: nosniff\r\n",
          stdout);
    fputs(private_lines, stdout);
}
