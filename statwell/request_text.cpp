/*
 * Picks the POST body or the query string by the CGI variables and returns it as a heap block that
 * the caller must free, or null.
 */
#include "statwell/request_text.h"

#include <cstdlib>

#include "common/memory.h"
#include "common/text.h"

char *read_request_text(FILE *input, int *too_long)
{
    *too_long = 0;
    const char *method = getenv("REQUEST_METHOD");
    const char *length_text = getenv("CONTENT_LENGTH");
    // An unset length counts as 0, which sends even a POST to the query string.
    int length = length_text ? read_decimal(length_text) : 0;
    if (method && equal_ignoring_case(method, "POST") && length > 0) {
        if (length > max_content_length) {
            *too_long = 1;
            return nullptr;
        }
        char *text = static_cast<char *>(xmalloc(static_cast<size_t>(length) + 1));
        // Only the bytes actually read count; a short body is not padded.
        size_t got = 0;
        // fread may deliver less than asked, so reading goes on until the length is reached or
        // nothing more comes.
        while (got < static_cast<size_t>(length)) {
            size_t n = fread(text + got, 1, static_cast<size_t>(length) - got, input);
            if (n == 0)
                break;
            got += n;
        }
        text[got] = '\0';
        return text;
    }
    const char *query = getenv("QUERY_STRING");
    return query ? xstrdup(query) : nullptr;
}
