/*
 * Writes the parts of a scrape's answer that surround the report's samples. For a report,
 * metrics_scrape_begin comes first and metrics_scrape_read_whole after the samples, and the caller
 * flushes. The failed and refused answers are complete in one call and flush themselves. The
 * duration is counted from run_started_ms, so it covers the whole run up to the moment it is
 * written.
 */
#include "statwell/reply/metrics_scrape.h"

#include <cstdio>
#include <cstring>

#include "statwell/pages/page_headers.h"
#include "statwell/pages/page_output.h"
#include "statwell/run_clock.h"

namespace {

// Writes a family's HELP and TYPE lines, a gauge.
void family(const char *name, const char *help)
{
    page_output_text("# HELP ");
    page_output_text(name);
    page_output_text(" ");
    page_output_text(help);
    page_output_text("\n# TYPE ");
    page_output_text(name);
    page_output_text(" gauge\n");
}

void write_up(int up)
{
    family("statwell_up", "1 when the proxy answered 200 and its report was read whole, else 0.");
    page_output_text(up ? "statwell_up 1\n" : "statwell_up 0\n");
}

// The seconds since the run began, as the scrape's duration.
void write_duration(void)
{
    family("statwell_scrape_duration_seconds", "Seconds from the start of the run to the end of the reply.");
    char line[96];
    long long elapsed = run_clock_ms() - run_started_ms;
    // The remainder is padded to three digits: 1050 ms gives 1.050, not 1.50.
    snprintf(line, sizeof line, "statwell_scrape_duration_seconds %lld.%03lld\n", elapsed / 1000, elapsed % 1000);
    page_output_text(line);
}

// Writes the CGI header block of an answer of the status and type.
void write_header_block(PageStatus status, const char *content_type)
{
    printf("Status: %d %s\r\nContent-Type: %s\r\n", static_cast<int>(status), page_status_reason(status),
           content_type);
    print_page_headers();
    // The blank line ends the header block, so it has to follow the page headers.
    fputs("\r\n", stdout);
}

}  // namespace

void metrics_scrape_begin(void)
{
    write_header_block(status_ok, prometheus_content_type);
}

void metrics_scrape_read_whole(void)
{
    write_up(1);
    write_duration();
}

const char *metrics_failure_cause(const char *message)
{
    struct Cause {
        const char *text;
        // 1 when the message must begin with text, 0 when text may stand anywhere in it.
        int at_start;
        const char *cause;
    };
    // These texts must match the wording of the error messages: a reworded message finds no row
    // and is then taken for a refusal of statwell's own.
    static const Cause causes[] = {
        {"Unknown host:", 1, "lookup"},
        {"connect:", 1, "connect"},
        {"send:", 1, "send"},
        {"receive:", 1, "receive"},
        {"setsockopt:", 1, "receive"},
        {" ended after ", 0, "receive"},
        {"without sending a reply", 0, "empty"},
        {"(STATWELL_CONNECT_TIMEOUT)", 0, "timeout"},
        {"(STATWELL_IDLE_TIMEOUT)", 0, "timeout"},
        {"(STATWELL_REPLY_TIMEOUT)", 0, "timeout"},
        {"(STATWELL_SPOOL_LIMIT)", 0, "spool"},
        {"cannot be kept in a temporary file", 0, "spool"},
    };
    // The first matching row wins, so a message that starts with "connect:" gives "connect" even
    // if it also names a timeout setting further on.
    for (const Cause &c : causes)
        if (c.at_start ? strncmp(message, c.text, strlen(c.text)) == 0 : strstr(message, c.text) != nullptr)
            return c.cause;
    return nullptr;
}

void metrics_scrape_failed(const char *cause)
{
    write_header_block(status_ok, prometheus_content_type);
    write_up(0);
    family("statwell_error", "1 for the cause that kept statwell from reading the proxy's report.");
    page_output_text("statwell_error{cause=\"");
    // Written unescaped inside the label's quotes, so a cause must hold no quote, backslash or
    // line feed.
    page_output_text(cause);
    page_output_text("\"} 1\n");
    write_duration();
    page_output_flush();
}

void metrics_scrape_refused(PageStatus status, const char *message)
{
    write_header_block(status, "text/plain; charset=utf-8");
    page_output_text(message);
    page_output_flush();
}
