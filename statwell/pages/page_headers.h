// statwell's own lines of a CGI header block, the one place that writes
// them: the lines that keep its pages out of caches, frames and Referer
// headers, and those that sandbox a document passed through from a proxy.
// Every link of a page holds the manager's token.
#ifndef STATWELL_PAGE_HEADERS_H
#define STATWELL_PAGE_HEADERS_H

// Writes to standard output the header lines of a page of statwell's own
// (the login form, an error page, a converted 200 reply), which follow its
// Content-Type line: no caching, no Referer, no framing, no sniffing, and
// a Content-Security-Policy that lets the page load nothing and run only
// its own style element and sort script.
void print_page_headers(void);

// Writes the header lines of a passed-through reply, which follow its
// "Status:" line: the sandbox that keeps the document's script off
// statwell's origin, no sniffing, no caching, no Referer, no framing.
void print_pass_through_headers(void);

#endif
