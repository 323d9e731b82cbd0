// A report body through both report renderers, the fast one and the plain
// rules, line by line from views as the line reader hands them out: the
// bytes from a line's start on, at most one line buffer's worth, with a
// terminator after them. The first byte chooses a smaller limit for the
// views, so that a line meets a view's end anywhere. Both must take the
// same length of each line, within its view, and give the same page.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "statwell/page_output.h"
#include "statwell/render_report.h"

namespace {

// The page that render gives for the body, each line's length after its
// output. Each view is a heap block of its own, terminator included, so
// that a read past the terminator is caught.
std::string walk(size_t (*render)(const char *, size_t), const uint8_t *body, size_t size, size_t limit)
{
    std::string page;
    render_report_start();
    size_t at = 0;
    while (at < size) {
        size_t available = size - at < limit ? size - at : limit;
        std::vector<char> view(available + 1);
        memcpy(view.data(), body + at, available);
        view[available] = '\0';
        page_output.used = 0;
        size_t taken = render(view.data(), available);
        FUZZ_CHECK(taken >= 1 && taken <= available);
        FUZZ_CHECK(page_output.used < reply_line_size);
        page.append(page_output.buffer, page_output.used);
        page += "|" + std::to_string(taken) + "\n";
        at += taken;
    }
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
    FUZZ_CHECK(walk(render_report_next, data + 1, size - 1, limit) ==
               walk(render_report_next_plain, data + 1, size - 1, limit));
    return 0;
}
