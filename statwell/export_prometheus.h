// A report as Prometheus metrics (the text exposition format, 0.0.4),
// and the answer to a scrape whose proxy could not be read. Every cell of
// a report table whose text is a number (report_number.h) that a double
// holds is one sample of
// the gauge statwell_report_value, labelled with the operation, the table
// (the last text line before it that is not blank, trimmed), the row (its
// first cell, without a trailing ':') and the column (the header cells
// above it joined by a blank, or its number from 1, the label column being
// 1, in a table without header rows), and with the unit when the number has
// one. A sample whose labels were already written gets index="2", "3", ...;
// past the first 16384 label sets, every further sample gets
// position="LINE:CELL" instead, unique in the scrape. After the report:
// statwell_report_samples, statwell_up 1 and
// statwell_scrape_duration_seconds.
#ifndef STATWELL_EXPORT_PROMETHEUS_H
#define STATWELL_EXPORT_PROMETHEUS_H

#include "statwell/pages.h"
#include "statwell/report_export.h"
#include "statwell/statwell.h"

extern const ExportWriter prometheus_writer;

// The content type of the exposition format.
inline constexpr char prometheus_content_type[] = "text/plain; version=0.0.4; charset=utf-8";

// The cause of a failure for statwell_error, from the error page's
// message: "lookup", "connect", "send", "receive", "empty", "timeout" or
// "spool" for the proxy's and the reply's failures, or null for a refusal
// of statwell's own (a proxy not allowed, a malformed request, the key, a
// setting), which keeps its status.
const char *prometheus_failure_cause(const char *message);

// Writes the whole answer to a scrape that failed with the cause: status
// 200, statwell_up 0, statwell_error{cause="CAUSE"} 1 and the scrape's
// duration. The target's failure is data to Prometheus.
void prometheus_failure(const char *cause);

// Writes the whole answer to a scrape that statwell refuses itself: the
// status, and the message as plain text.
void prometheus_refusal(PageStatus status, const char *message);

#endif
