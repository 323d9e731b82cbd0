// A report body through every writer of the report walk, the HTML page's
// and each export's (CSV, JSON and Prometheus metrics), by both of the walk's tiers, the fast
// one and the plain rules, line by line
// from views as the line reader hands them out: the bytes from a line's
// start on, at most one line buffer's worth, with a terminator after them.
// The first byte chooses a smaller limit for the views, so that a line
// meets a view's end anywhere. Both ways must take the same length of each
// line, within its view, and give the same bytes; and every line of the
// metrics must be a line of the exposition format.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "statwell/report/utf8_text.h"
#include "statwell/pages/page_output.h"
#include "statwell/report/render_report.h"
#include "statwell/report/report_export.h"

namespace {

// The page that render gives for the body, each line's length after its
// output when marked, which takes less than largest bytes. Each view is a heap block
// of its own, terminator included, so that a read past the terminator is
// caught.
std::string walk(size_t (*render)(const char *, size_t), const uint8_t *body, size_t size, size_t limit,
                 size_t largest = reply_line_size, bool marked = true)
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
        if (marked)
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

// The export of the body that export_line gives through the writer, each
// line's length after its output when marked.
std::string exported(size_t (*export_line)(const char *, size_t), const uint8_t *body, size_t size, size_t limit,
                     bool marked = true)
{
    page_output.used = 0;
    writer->start(&run, "r");
    std::string page(page_output.buffer, page_output.used);
    page += walk(export_line, body, size, limit, sizeof page_output.buffer, marked);
    writer->end(&run);
    page.append(page_output.buffer, page_output.used);
    page_output.used = 0;
    return page;
}

// Whether text[*at] on is a label or metric name, of the bytes that a
// label name may hold (and ':' when metric is set); moves *at past it.
bool name_at(const std::string &text, size_t *at, bool metric)
{
    size_t from = *at;
    for (; *at < text.size(); (*at)++) {
        unsigned char c = static_cast<unsigned char>(text[*at]);
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (metric && c == ':');
        if (!letter && !(*at > from && c >= '0' && c <= '9'))
            break;
    }
    return *at > from;
}

// Whether the line (without its line feed) is a line of the text
// exposition format: a HELP or TYPE comment, or a sample: a metric name,
// labels that parse (escapes \\, \" and \n, well-formed UTF-8), and a
// value that parses whole as a finite float.
bool exposition_line(const std::string &line)
{
    if (line.compare(0, 7, "# HELP ") == 0 || line.compare(0, 7, "# TYPE ") == 0) {
        size_t at = 7;
        return name_at(line, &at, true) && (at == line.size() || line[at] == ' ');
    }
    size_t at = 0;
    if (!name_at(line, &at, true))
        return false;
    if (at < line.size() && line[at] == '{') {
        at++;
        for (bool first = true; at < line.size() && line[at] != '}'; first = false) {
            if (!first && line[at++] != ',')
                return false;
            if (!name_at(line, &at, false) || line.compare(at, 2, "=\"") != 0)
                return false;
            for (at += 2; at < line.size() && line[at] != '"';) {
                unsigned char c = static_cast<unsigned char>(line[at]);
                if (c == '\\') {
                    if (at + 1 == line.size() || (line[at + 1] != '\\' && line[at + 1] != '"' && line[at + 1] != 'n'))
                        return false;
                    at += 2;
                } else if (c == '\n') {
                    return false;
                } else if (c >= 0x80) {
                    int valid = 0;
                    at += utf8_sequence(reinterpret_cast<const unsigned char *>(line.data()) + at, line.size() - at,
                                        &valid);
                    if (!valid)
                        return false;
                } else {
                    at++;
                }
            }
            if (at == line.size())
                return false;
            at++;  // the closing quote
        }
        if (at == line.size())
            return false;
        at++;  // the closing brace
    }
    if (at == line.size() || line[at++] != ' ' || at == line.size())
        return false;
    const char *value = line.c_str() + at;
    char *end = nullptr;
    errno = 0;
    double number = strtod(value, &end);
    return end == line.c_str() + line.size() && errno == 0 && number - number == 0;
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
    // At most 256 samples a view, each well within 4 KiB, so that a view's
    // samples fit the page's output buffer.
    size_t short_limit = limit < 512 ? limit : 512;
    writer = &prometheus_writer;
    std::string exposition = exported(export_fast, data + 1, size - 1, short_limit, false);
    FUZZ_CHECK(exposition == exported(export_plain, data + 1, size - 1, short_limit, false));
    FUZZ_CHECK(!exposition.empty() && exposition.back() == '\n');
    for (size_t start = 0, end; start < exposition.size(); start = end + 1) {
        end = exposition.find('\n', start);
        FUZZ_CHECK(exposition_line(exposition.substr(start, end - start)));
    }
    return 0;
}
