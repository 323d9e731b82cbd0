// A report body through every writer of the report walk, the HTML page's
// and each export's (CSV and JSON), by both of the walk's tiers, the fast
// one and the plain rules, line by line
// from views as the line reader hands them out: the bytes from a line's
// start on, at most one line buffer's worth, with a terminator after them.
// The first byte chooses a smaller limit for the views, so that a line
// meets a view's end anywhere. Both ways must take the same length of each
// line, within its view, and give the same bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "statwell/page_output.h"
#include "statwell/render_report.h"
#include "statwell/report_export.h"

namespace {

// The page that render gives for the body, each line's length after its
// output, which takes less than largest bytes. Each view is a heap block
// of its own, terminator included, so that a read past the terminator is
// caught.
std::string walk(size_t (*render)(const char *, size_t), const uint8_t *body, size_t size, size_t limit,
                 size_t largest = reply_line_size)
{
    std::string page;
    size_t at = 0;
    while (at < size) {
        size_t available = size - at < limit ? size - at : limit;
        std::vector<char> view(available + 1);
        memcpy(view.data(), body + at, available);
        view[available] = '\0';
        page_output.used = 0;
        size_t taken = render(view.data(), available);
        FUZZ_CHECK(taken >= 1 && taken <= available);
        FUZZ_CHECK(page_output.used < largest);
        page.append(page_output.buffer, page_output.used);
        page += "|" + std::to_string(taken) + "\n";
        at += taken;
    }
    page_output.used = 0;
    return page;
}

// The page's walk, and the writer and the run of the export being walked.
ReportWalk page_walk;
const ExportWriter *writer;
ExportRun run;

size_t page_fast(const char *text, size_t available)
{
    return render_report_next(&page_walk, text, available);
}

size_t page_plain(const char *text, size_t available)
{
    return render_report_next_plain(&page_walk, text, available);
}

size_t export_fast(const char *text, size_t available)
{
    return writer->line(&run, text, available);
}

size_t export_plain(const char *text, size_t available)
{
    return writer->line_plain(&run, text, available);
}

// The page of the body by the walk's tier render.
std::string page(size_t (*render)(const char *, size_t), const uint8_t *body, size_t size, size_t limit)
{
    report_walk_start(&page_walk);
    return walk(render, body, size, limit);
}

// The export of the body that export_line gives through the writer.
std::string exported(size_t (*export_line)(const char *, size_t), const uint8_t *body, size_t size, size_t limit)
{
    page_output.used = 0;
    writer->start(&run, "r");
    std::string page(page_output.buffer, page_output.used);
    page += walk(export_line, body, size, limit, sizeof page_output.buffer);
    writer->end(&run);
    page.append(page_output.buffer, page_output.used);
    page_output.used = 0;
    return page;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Nothing is written out: each line's output is read back and dropped.
    page_output.write_size = page_output_largest_write;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    size_t limit = data[0] < 128 ? reply_line_size - 1 : 1 + data[0] % 128u;
    FUZZ_CHECK(page(page_fast, data + 1, size - 1, limit) == page(page_plain, data + 1, size - 1, limit));
    for (const ExportWriter *format : {&csv_writer, &json_writer}) {
        writer = format;
        FUZZ_CHECK(exported(export_fast, data + 1, size - 1, limit) ==
                   exported(export_plain, data + 1, size - 1, limit));
    }
    return 0;
}
