#include "statwell/receive_reply.h"

#include <cerrno>

#include "common/describe_errno.h"
#include "statwell/error_log.h"
#include "statwell/header_block.h"
#include "statwell/line_reader.h"
#include "statwell/run_clock.h"
#include "statwell/run_limits.h"
#include "statwell/spool_file.h"

namespace {

// How the receiving of the reply ended.
enum ReceiveEnd {
    reply_complete,   // the proxy closed the connection
    reply_failed,     // a receive failed (a reset, say): the reply may be cut
    reply_idle,       // nothing came for the idle time-out
    reply_late,       // the reply did not end within the reply time-out
    reply_too_large,  // the reply passed the spool limit
    spool_failed,     // the spool could not take a write
    timeout_unset,    // the socket refused a receive time-out
};

// The wait of the next receive in milliseconds (0: none), the shorter of
// the idle time-out and what is left of the reply time-out; *late is set
// when the reply time-out is the shorter. Negative when the reply
// time-out has run out.
long long next_wait(long long deadline, int *late)
{
    long long idle = static_cast<long long>(run_limits.idle_timeout) * 1000;
    *late = 0;
    if (run_limits.reply_timeout == 0)
        return idle;
    long long left = deadline - run_clock_ms();
    if (left <= 0)
        return -1;
    if (idle == 0 || left <= idle) {
        *late = 1;
        return left;
    }
    return idle;
}

// Receives the whole reply into the spool, within the run's limits.
// Counts the bytes at received.
ReceiveEnd receive_into(socket_handle handle, FILE *spool_file, char *buffer, size_t size, long long started,
                        unsigned long long *received)
{
    long long deadline = started + static_cast<long long>(run_limits.reply_timeout) * 1000;
    long long wait_set = -1;  // the receive time-out the socket has
    for (;;) {
        int late = 0;
        long long wait = next_wait(deadline, &late);
        if (wait < 0)
            return reply_late;
        if (wait != wait_set) {
            if (socket_set_receive_timeout_ms(handle, wait) != 0) {
                socket_error_to_errno();
                return timeout_unset;
            }
            wait_set = wait;
        }
        ssize_t n = recv(handle, buffer, size, 0);
        if (n < 0 && socket_receive_timed_out())
            return late ? reply_late : reply_idle;
        if (n < 0) {
            socket_error_to_errno();
            return reply_failed;
        }
        if (n == 0)
            return reply_complete;
        if (run_limits.spool_limit != 0 && *received + static_cast<unsigned long long>(n) > run_limits.spool_limit)
            return reply_too_large;
        if (fwrite(buffer, 1, static_cast<size_t>(n), spool_file) != static_cast<size_t>(n))
            return spool_failed;
        *received += static_cast<unsigned long long>(n);
    }
}

// The error page's text for a spool that cannot be made or cannot take the
// reply, with the reason.
const char spool_problem[] = "The proxy's reply cannot be kept in a temporary file: %s\n";

// Writes the error page for a reply that was abandoned or could not be
// kept. A spool that could not take the whole reply (a full disk) would
// give a page cut short that looks complete.
void print_receive_error(ReceiveEnd end, const PageRequest *request)
{
    char message[1024];
    PageStatus status = end == reply_idle || end == reply_late       ? status_gateway_timeout
                        : end == reply_too_large || end == reply_failed ? status_bad_gateway
                                                                        : status_internal_error;
    if (end == reply_idle)
        snprintf(message, sizeof message,
                 "The proxy %s port %d sent nothing for %d s (STATWELL_IDLE_TIMEOUT); statwell stopped waiting "
                 "for its reply.\n",
                 request->host, request->port, run_limits.idle_timeout);
    else if (end == reply_late)
        snprintf(message, sizeof message,
                 "The proxy %s port %d did not finish its reply within %d s (STATWELL_REPLY_TIMEOUT); statwell "
                 "stopped reading it.\n",
                 request->host, request->port, run_limits.reply_timeout);
    else if (end == reply_too_large)
        snprintf(message, sizeof message,
                 "The reply of the proxy %s port %d is larger than %llu bytes (STATWELL_SPOOL_LIMIT); statwell "
                 "stopped reading it.\n",
                 request->host, request->port, run_limits.spool_limit);
    else if (end == reply_failed)
        snprintf(message, sizeof message, "receive: %s\n", describe_errno());
    else if (end == timeout_unset)
        snprintf(message, sizeof message, "setsockopt: %s\n", describe_errno());
    else
        snprintf(message, sizeof message, spool_problem, describe_errno());
    report_error_page(request, status, message, nullptr);
}

// Whether the spool, rewound, holds less body than its header block
// declares; the bytes that make the reply go to *length (received, or the
// header block and the declared body). Reads the header block through
// buffer and rewinds the spool again.
int shorter_than_declared(FILE *spool_file, char *buffer, size_t size, unsigned long long received,
                          unsigned long long *length, unsigned long long *body, unsigned long long *declared)
{
    LineReader reader;
    line_reader_start(&reader, spool_file, buffer, size);
    unsigned long long head = 0;
    *length = received;
    int known = header_block_declared_length(&reader, &head, declared);
    rewind(spool_file);
    if (!known)
        return 0;
    *body = received - head;
    if (*body < *declared)
        return 1;
    *length = head + *declared;
    return 0;
}

}  // namespace

FILE *receive_reply(socket_handle handle, const PageRequest *request, char *buffer, size_t size, long long started,
                    unsigned long long *length)
{
    char spool_error[256];
    FILE *spool_file = spool_file_create(spool_error, sizeof spool_error);
    if (spool_file == nullptr) {
        char message[1024];
        snprintf(message, sizeof message, "fdopen: %s", spool_error);
        log_event(nullptr, message);
        snprintf(message, sizeof message, spool_problem, spool_error);
        report_error_page(request, status_internal_error, message, nullptr);
        return nullptr;
    }
    setvbuf(spool_file, nullptr, _IONBF, 0);
    unsigned long long received = 0;
    ReceiveEnd end = receive_into(handle, spool_file, buffer, size, started, &received);
    if (end == reply_complete && fflush(spool_file) != 0)
        end = spool_failed;
    unsigned long long body = 0;
    unsigned long long declared = 0;
    if (end != reply_complete) {
        print_receive_error(end, request);
    } else if (received == 0) {
        report_error_page(request, status_bad_gateway, "The proxy closed the connection without sending a reply.\n",
                          nullptr);
    } else {
        rewind(spool_file);
        if (!shorter_than_declared(spool_file, buffer, size, received, length, &body, &declared))
            return spool_file;
        char message[1024];
        snprintf(message, sizeof message, "The reply of the proxy %s port %d ended after %llu of %llu bytes.\n",
                 request->host, request->port, body, declared);
        report_error_page(request, status_bad_gateway, message, nullptr);
    }
    fclose(spool_file);  // the spool is gone with it
    return nullptr;
}
