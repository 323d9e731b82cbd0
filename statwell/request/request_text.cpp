#include "statwell/request/request_text.h"

#include <cstdio>
#include <cstdlib>

#include "common/describe_errno.h"
#include "common/memory.h"
#include "common/text.h"
#include "statwell/log/error_log.h"
#include "statwell/run_clock.h"
#include "statwell/request/timed_read.h"

namespace {

// Whether text is one or more decimal digits and nothing else.
int digits_only(const char *text)
{
    if (text[0] == '\0')
        return 0;
    for (const char *p = text; *p != '\0'; p++)
        if (*p < '0' || *p > '9')
            return 0;
    return 1;
}

// Reads length bytes of body from input, or what it holds before it ends,
// within wait_seconds. Returns the heap text, or null with the 408 page's
// message (a failed read counts as the end of the body).
char *read_body(FILE *input, size_t length, int wait_seconds, char *message, size_t size)
{
    long long deadline = wait_seconds > 0 ? run_clock_ms() + static_cast<long long>(wait_seconds) * 1000 : -1;
    char *text = static_cast<char *>(xmalloc(length + 1));
    // Only the bytes actually read count; a short body is not padded.
    size_t got = 0;
    while (got < length) {
        size_t n = 0;
        TimedRead read = timed_read(input, text + got, length - got, deadline, &n);
        if (read == timed_read_late) {
            snprintf(message, size,
                     "The request body did not come whole: %llu of its %llu bytes came within %d s "
                     "(STATWELL_IDLE_TIMEOUT).\n",
                     static_cast<unsigned long long>(got), static_cast<unsigned long long>(length), wait_seconds);
            xrelease(text);
            return nullptr;
        }
        if (read == timed_read_failed) {
            // The body is taken as far as it came, as before; the line says
            // that its read failed, not that it ended.
            char what[600];
            snprintf(what, sizeof what, "the request body's read failed after %llu of %llu bytes: %s",
                     static_cast<unsigned long long>(got), static_cast<unsigned long long>(length), describe_errno());
            log_event(nullptr, what);
        }
        if (read != timed_read_bytes)
            break;
        got += n;
    }
    text[got] = '\0';
    return text;
}

}  // namespace

char *read_request_text(FILE *input, int wait_seconds, PageStatus *refusal, char *message, size_t size)
{
    *refusal = status_ok;
    const char *method = getenv("REQUEST_METHOD");
    const char *length_text = getenv("CONTENT_LENGTH");
    if (method && equal_ignoring_case(method, "POST") && length_text != nullptr) {
        if (!digits_only(length_text)) {
            // The value is the client's; the page and the log line escape it.
            snprintf(message, size, "The request's CONTENT_LENGTH \"%.40s\" is no length: it must be digits only.\n",
                     length_text);
            *refusal = status_bad_request;
            return nullptr;
        }
        unsigned long long length = 0;
        if (read_whole_number(length_text, max_content_length, &length) == nullptr) {
            snprintf(message, size, "The request body is larger than %d bytes.\n", max_content_length);
            *refusal = status_content_too_large;
            return nullptr;
        }
        if (length > 0) {
            char *text = read_body(input, static_cast<size_t>(length), wait_seconds, message, size);
            if (text == nullptr)
                *refusal = status_request_timeout;
            return text;
        }
    }
    const char *query = getenv("QUERY_STRING");
    return query ? xstrdup(query) : nullptr;
}
