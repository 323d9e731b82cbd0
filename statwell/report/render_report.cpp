// The HTML page's report: the report walk (report_walk.h) with the HTML
// rows' writer (report_rows.h).
#include "statwell/report/render_report.h"

#include "statwell/report/report_rows.h"

size_t render_report_next(ReportWalk *walk, const char *text, size_t available)
{
    ReportRow row;
    return report_walk_line(walk, &row, text, available);
}

size_t render_report_next_plain(ReportWalk *walk, const char *text, size_t available)
{
    ReportRow row;
    return report_walk_plain(walk, &row, text, available);
}
