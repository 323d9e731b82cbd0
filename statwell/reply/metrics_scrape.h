// A scrape's answer around the report's metrics (export_prometheus.h):
// whether the proxy was read, why not, and how long it took. A target's
// failure is data to Prometheus, so a proxy that cannot be reached or read
// still answers 200, with statwell_up 0 and statwell_error{cause="CAUSE"} 1;
// what statwell refuses on its own keeps its status, as plain text.
#ifndef STATWELL_METRICS_SCRAPE_H
#define STATWELL_METRICS_SCRAPE_H

#include "statwell/pages/pages.h"
#include "statwell/report/export_prometheus.h"

// Writes the CGI header block of a scrape's answer: 200, the exposition's
// content type, statwell's page headers.
void metrics_scrape_begin(void);

// Adds, after a report read whole, statwell_up 1 and the scrape's duration
// (statwell_scrape_duration_seconds: from the start of the run).
void metrics_scrape_read_whole(void);

// The cause of a failure for statwell_error, from the error page's
// message: "lookup", "connect", "send", "receive", "empty", "timeout" or
// "spool" for the proxy's and the reply's failures, or null for a refusal
// of statwell's own (a proxy not allowed, a malformed request, the key, a
// setting), which keeps its status.
const char *metrics_failure_cause(const char *message);

// Writes the whole answer to a scrape that failed with the cause: status
// 200, statwell_up 0, statwell_error{cause="CAUSE"} 1 and the duration.
void metrics_scrape_failed(const char *cause);

// Writes the whole answer to a scrape that statwell refuses itself: the
// status, and the message as plain text.
void metrics_scrape_refused(PageStatus status, const char *message);

#endif
