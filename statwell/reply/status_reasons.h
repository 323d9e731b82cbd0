// The standard reason phrases of HTTP's final statuses, 200 to 599, as the
// IANA registry names them.
#ifndef STATWELL_STATUS_REASONS_H
#define STATWELL_STATUS_REASONS_H

// The registered reason phrase of the code ("Not Found" for 404), or null
// for a code that has none (299, 499).
const char *http_status_reason(int code);

#endif
