#include "statwell/proxy/receive_reply.h"

#include <cerrno>

#include "common/describe_errno.h"
#include "statwell/log/error_log.h"
#include "statwell/reply/header_block.h"
#include "statwell/reply/line_reader.h"
#include "statwell/run_clock.h"
#include "statwell/proxy/run_limits.h"
#include "statwell/proxy/spool_file.h"

namespace {

// How the receiving of the reply ended.
enum ReceiveEnd {
    reply_complete,   // the proxy closed the connection
    reply_failed,     // a receive failed (a reset, say): the reply may be cut
    reply_idle,       // nothing came for the idle time-out
    reply_late,       // the reply did not end within the reply time-out
    reply_too_large,  // the reply passed the spool limit
    spool_unmade,     // the spool could not be made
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

// Where the reply goes while it comes: into the buffer as long as the
// whole of it fits receive_reply_held_size, then into the spool.
struct Reception {
    char *buffer;
    size_t size;
    size_t held;                  // bytes of the reply in the buffer while there is no spool
    FILE *spool_file;             // null until the reply outgrows the buffer
    unsigned long long received;  // bytes of the reply so far
    char spool_error[256];        // why the spool could not be made
};

// Moves what the buffer holds into a new spool, which takes every later
// receive. Returns reply_complete, or how it failed.
ReceiveEnd spill(Reception *reception)
{
    reception->spool_file = spool_file_create(reception->spool_error, sizeof reception->spool_error);
    if (reception->spool_file == nullptr)
        return spool_unmade;
    setvbuf(reception->spool_file, nullptr, _IONBF, 0);
    size_t held = reception->held;
    reception->held = 0;
    if (fwrite(reception->buffer, 1, held, reception->spool_file) != held)
        return spool_failed;
    return reply_complete;
}

// Receives the whole reply, within the run's limits.
ReceiveEnd receive_into(socket_handle handle, Reception *reception, long long started)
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
        // Held bytes leave the buffer's last byte free, for the terminator
        // that the line reader puts behind a line.
        char *into = reception->spool_file ? reception->buffer : reception->buffer + reception->held;
        size_t room = reception->spool_file ? reception->size : reception->size - 1 - reception->held;
        ssize_t n = recv(handle, into, room, 0);
        if (n < 0 && socket_receive_timed_out())
            return late ? reply_late : reply_idle;
        if (n < 0) {
            socket_error_to_errno();
            return reply_failed;
        }
        if (n == 0)
            return reply_complete;
        unsigned long long count = static_cast<unsigned long long>(n);
        if (run_limits.spool_limit != 0 && reception->received + count > run_limits.spool_limit)
            return reply_too_large;
        reception->received += count;
        if (reception->spool_file == nullptr) {
            reception->held += static_cast<size_t>(n);
            if (reception->held > receive_reply_held_size) {
                ReceiveEnd spilled = spill(reception);
                if (spilled != reply_complete)
                    return spilled;
            }
        } else if (fwrite(into, 1, static_cast<size_t>(n), reception->spool_file) != static_cast<size_t>(n)) {
            return spool_failed;
        }
    }
}

// The error page's text for a spool that cannot be made or cannot take the
// reply, with the reason.
const char spool_problem[] = "The proxy's reply cannot be kept in a temporary file: %s\n";

// Writes the error page for a reply that was abandoned or could not be
// kept. A spool that could not take the whole reply (a full disk) would
// give a page cut short that looks complete. A spool that could not be
// made is logged first with the step that failed ("fdopen").
void print_receive_error(ReceiveEnd end, const Reception *reception, const PageRequest *request)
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
    else if (end == spool_unmade) {
        snprintf(message, sizeof message, "fdopen: %s", reception->spool_error);
        log_event(nullptr, message);
        snprintf(message, sizeof message, spool_problem, reception->spool_error);
    } else
        snprintf(message, sizeof message, spool_problem, describe_errno());
    report_error_page(request, status, message, nullptr);
}

// Starts reader at the reply's first byte: in the spool, rewound, or in
// the buffer.
void start_reader(LineReader *reader, Reception *reception)
{
    if (reception->spool_file != nullptr) {
        rewind(reception->spool_file);
        line_reader_start(reader, reception->spool_file, reception->buffer, reception->size);
    } else {
        line_reader_start_held(reader, reception->buffer, reception->size, reception->held);
    }
}

// Whether the reply holds less body than its header block declares; the
// bytes that make the reply go to *length (all of them, or the header
// block and the declared body). Reads the header block through the buffer
// and leaves the reply as it came.
int shorter_than_declared(Reception *reception, unsigned long long *length, unsigned long long *body,
                          unsigned long long *declared)
{
    LineReader reader;
    start_reader(&reader, reception);
    unsigned long long head = 0;
    *length = reception->received;
    int known = header_block_declared_length(&reader, &head, declared);
    line_reader_give_back(&reader);
    if (!known)
        return 0;
    *body = reception->received - head;
    if (*body < *declared)
        return 1;
    *length = head + *declared;
    return 0;
}

}  // namespace

int receive_reply(socket_handle handle, const PageRequest *request, char *buffer, size_t size, long long started,
                  LineReader *reader)
{
    Reception reception = {buffer, size, 0, nullptr, 0, ""};
    ReceiveEnd end = receive_into(handle, &reception, started);
    if (end == reply_complete && reception.spool_file != nullptr && fflush(reception.spool_file) != 0)
        end = spool_failed;
    unsigned long long length = 0;
    unsigned long long body = 0;
    unsigned long long declared = 0;
    if (end != reply_complete) {
        print_receive_error(end, &reception, request);
    } else if (reception.received == 0) {
        report_error_page(request, status_bad_gateway, "The proxy closed the connection without sending a reply.\n",
                          nullptr);
    } else if (shorter_than_declared(&reception, &length, &body, &declared)) {
        char message[1024];
        snprintf(message, sizeof message, "The reply of the proxy %s port %d ended after %llu of %llu bytes.\n",
                 request->host, request->port, body, declared);
        report_error_page(request, status_bad_gateway, message, nullptr);
    } else {
        // A reply kept in the buffer is cut to its length there; the
        // spool's reader stops at it.
        if (reception.spool_file == nullptr && length < reception.held)
            reception.held = static_cast<size_t>(length);
        start_reader(reader, &reception);
        line_reader_limit(reader, length);
        return 0;
    }
    if (reception.spool_file != nullptr)
        fclose(reception.spool_file);  // the spool is gone with it
    return -1;
}
