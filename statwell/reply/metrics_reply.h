// A scrape's answer from the proxy's spooled reply.
#ifndef STATWELL_METRICS_REPLY_H
#define STATWELL_METRICS_REPLY_H

#include "statwell/reply/line_reader.h"
#include "statwell/statwell.h"

// Reads the reply's status line and header block from the spool and
// answers the scrape: a 200's report as metrics (export_prometheus.h), any
// other status as a failure, "refused" for a 401 or 407 (logged as a
// refused login when a password was sent) and "status" for the rest.
// Returns the exit status: 0 for the report, 1 for a failure.
int metrics_reply(LineReader *spool, PageRequest *request);

#endif
