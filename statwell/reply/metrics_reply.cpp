/*
 * Answers a scrape from the spooled reply, with the status choosing between a failure answer and
 * the report's metrics. The closing samples follow only once the spool is known to have been read
 * whole.
 */
#include "statwell/reply/metrics_reply.h"

#include <cstdio>

#include "statwell/log/error_log.h"
#include "statwell/pages/page_output.h"
#include "statwell/reply/header_block.h"
#include "statwell/reply/metrics_scrape.h"
#include "statwell/reply/render_reply.h"
#include "statwell/report/report_export.h"

int metrics_reply(LineReader *spool, PageRequest *request)
{
    int status = header_block_skip(spool);
    if (status != 200) {
        // A status line that could not be read gives -1, which is no refusal and ends as "status".
        int refused = status == 401 || status == 407;
        if (refused && request->passwd != nullptr)
            log_login_refused(request);
        char what[64];
        snprintf(what, sizeof what, "scrape failed: the proxy answered status %d", status);
        // A refusal without a password is answered but leaves no log line.
        if (!refused)
            log_event(request, what);
        metrics_scrape_failed(refused ? "refused" : "status");
        return 1;
    }
    metrics_scrape_begin();
    report_export(spool, &prometheus_writer, request);
    if (spool_unreadable(spool, request))
        return 1;  // the samples stand cut, without statwell_up: Prometheus counts the scrape as failed
    metrics_scrape_read_whole();
    page_output_flush();
    return 0;
}
