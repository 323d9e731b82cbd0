/*
 * Puts one operation to several proxies at the same time, using non-blocking sockets and a single
 * poll loop. fleet_query starts each exchange, then in each round finds the nearest deadline,
 * polls the sockets of the unfinished exchanges and lets step carry the ready ones from connecting
 * through sending to receiving. Each exchange ends in finish, which records the outcome and closes
 * the socket, so one proxy's failure leaves the others running. The reply buffers outlive the
 * query and are freed by fleet_release.
 */
#include "statwell/proxy/fleet_query.h"

#include <cstdio>
#include <cstring>

#include "common/describe_errno.h"
#include "common/memory.h"
#include "common/text.h"
#include "statwell/proxy/proxy_address.h"
#include "statwell/proxy/query_proxy.h"
#include "statwell/run_clock.h"
#include "statwell/proxy/run_limits.h"
#include "statwell/proxy/send_all.h"
#include "statwell/statwell.h"

namespace {

// Where a proxy's exchange stands.
enum FleetStage { stage_connecting, stage_sending, stage_receiving, stage_done };

// Ends the exchange with the cause and its words, and closes the socket.
void finish(FleetProxy *proxy, FleetCause cause, const char *reason)
{
    proxy->cause = cause;
    proxy->reason[0] = '\0';
    (void)append_bounded(proxy->reason, sizeof proxy->reason, reason);  // a cut reason is still its cause
    proxy->stage = stage_done;
    proxy->elapsed_ms = run_clock_ms() - proxy->started;
    // The handle is invalid when the lookup or the socket call failed; setting it to -1 afterwards
    // keeps a closed handle from being used again.
    if (socket_is_valid(proxy->handle))
        socket_close(proxy->handle);
    proxy->handle = static_cast<socket_handle>(-1);
}

// Ends the exchange with what failed and the last socket error's text.
void finish_with_error(FleetProxy *proxy, FleetCause cause, const char *what)
{
    // The error is fetched and put into words before finish runs, since closing the socket could
    // replace it.
    socket_error_to_errno();
    char reason[256];
    snprintf(reason, sizeof reason, "%s: %s", what, describe_errno());
    finish(proxy, cause, reason);
}

// Looks the proxy up and starts connecting, without waiting for it.
void start(FleetProxy *proxy)
{
    // Set before anything can fail, because finish looks at the handle to decide whether there is
    // a socket to close.
    proxy->handle = static_cast<socket_handle>(-1);
    proxy->started = run_clock_ms();
    proxy->last_byte = proxy->started;
    proxy->used = 0;
    proxy->sent = 0;
    proxy->reason[0] = '\0';
    // Allocated before the lookup, so each started proxy has a buffer for fleet_release, even one
    // that failed at once.
    proxy->reply = static_cast<char *>(xmalloc(fleet_reply_size));
    SocketAddress address;
    if (proxy_address(proxy->host, proxy->port, &address) != 0) {
        char reason[300];
        snprintf(reason, sizeof reason, "Unknown host: %s", proxy->host);
        finish(proxy, fleet_lookup, reason);
        return;
    }
    proxy->handle = socket(address.any.sa_family, SOCK_STREAM, 0);
    if (!socket_is_valid(proxy->handle) || socket_set_non_blocking(proxy->handle) != 0) {
        finish_with_error(proxy, fleet_connect, "socket");
        return;
    }
    // A connect that succeeds at once leaves the exchange ready to send. One still under way moves
    // it back to stage_connecting, and the poll then reports when the socket becomes writable.
    proxy->stage = stage_sending;
    if (connect(proxy->handle, &address.any, address.length) != 0) {
        if (!socket_would_block()) {
            finish_with_error(proxy, fleet_connect, "connect");
            return;
        }
        proxy->stage = stage_connecting;
    }
}

// The moment by which the proxy's exchange must end, as the time-outs
// say; 0 for none.
long long deadline(const FleetProxy *proxy)
{
    long long at = 0;
    if (proxy->stage == stage_connecting && run_limits.connect_timeout > 0)
        at = proxy->started + run_limits.connect_timeout * 1000LL;
    // While receiving, the idle limit moves on with last_byte, whereas the limit for the whole
    // reply stays fixed to the start.
    if (proxy->stage != stage_connecting && run_limits.idle_timeout > 0)
        at = proxy->last_byte + run_limits.idle_timeout * 1000LL;
    if (run_limits.reply_timeout > 0) {
        long long whole = proxy->started + run_limits.reply_timeout * 1000LL;
        // The earlier limit wins: with a connect time-out of 5 s and a reply time-out of 3 s, a
        // connecting proxy's deadline is 3000 ms after its start.
        if (at == 0 || whole < at)
            at = whole;
    }
    return at;
}

// Ends the exchange of a proxy whose deadline has passed, naming the
// time-out that ran out.
void time_out(FleetProxy *proxy, long long now)
{
    char reason[256];
    // Tested first, so when several limits have passed the one for the whole reply is named. The
    // stage decides between the other two and must be read before finish changes it.
    if (run_limits.reply_timeout > 0 && now >= proxy->started + run_limits.reply_timeout * 1000LL)
        snprintf(reason, sizeof reason, "no whole reply within %d s (STATWELL_REPLY_TIMEOUT)",
                 run_limits.reply_timeout);
    else if (proxy->stage == stage_connecting)
        snprintf(reason, sizeof reason, "did not accept the connection within %d s (STATWELL_CONNECT_TIMEOUT)",
                 run_limits.connect_timeout);
    else
        snprintf(reason, sizeof reason, "sent nothing for %d s (STATWELL_IDLE_TIMEOUT)", run_limits.idle_timeout);
    finish(proxy, fleet_timeout, reason);
}

// Sends what the socket takes of the proxy's request; once all of it has
// gone, the reply is awaited.
void send_request(FleetProxy *proxy, const char *operation)
{
    // The request is formatted anew on each call. Host, port and operation stay the same during
    // the query, so the bytes do too, and proxy->sent remains a valid offset into them after a
    // partial send.
    PageRequest request = {};
    request.host = proxy->host;
    request.port = proxy->port;
    request.operation = const_cast<char *>(operation);
    char bytes[2048];
    if (!format_proxy_request(&request, bytes, sizeof bytes)) {
        finish(proxy, fleet_send, "the request cannot be sent: the host or operation is too long or holds a blank");
        return;
    }
    size_t length = strlen(bytes);
    long sent = send_some(proxy->handle, bytes + proxy->sent, length - proxy->sent);
    if (sent < 0) {
        if (!socket_would_block())
            finish_with_error(proxy, fleet_send, "send");
        return;
    }
    proxy->sent += static_cast<size_t>(sent);
    if (proxy->sent == length) {
        proxy->stage = stage_receiving;
        // The idle time for the reply is counted from the moment the last byte of the request went
        // out.
        proxy->last_byte = run_clock_ms();
    }
}

// Receives what has arrived of the reply. Only an orderly end of the
// stream ends it; a reply that fills fleet_reply_size is read no further.
void receive(FleetProxy *proxy)
{
    // The requested length is never 0, because a full buffer ends the exchange below; a 0 from
    // recv therefore means that the proxy closed the stream.
    int got = static_cast<int>(recv(proxy->handle, proxy->reply + proxy->used,
                                    static_cast<int>(fleet_reply_size - proxy->used), 0));
    if (got < 0) {
        if (!socket_would_block())
            finish_with_error(proxy, fleet_receive, "receive");
        return;
    }
    if (got == 0) {
        if (proxy->used == 0)
            finish(proxy, fleet_empty, "closed the connection without sending a reply");
        else
            finish(proxy, fleet_answered, "");
        return;
    }
    proxy->used += static_cast<size_t>(got);
    proxy->last_byte = run_clock_ms();
    // A full buffer counts as answered although the stream has not ended.
    if (proxy->used == fleet_reply_size)
        finish(proxy, fleet_answered, "");
}

// Moves the proxy's exchange on after the poll found its socket ready.
void step(FleetProxy *proxy, const char *operation)
{
    if (proxy->stage == stage_connecting) {
        if (socket_connect_result(proxy->handle) != 0) {
            finish_with_error(proxy, fleet_connect, "connect");
            return;
        }
        // No return here: the socket was just found writable, so the request is sent in the same
        // step.
        proxy->stage = stage_sending;
    }
    if (proxy->stage == stage_sending)
        send_request(proxy, operation);
    else if (proxy->stage == stage_receiving)
        receive(proxy);
}

}  // namespace

void fleet_query(FleetProxy *proxies, size_t count, const char *operation)
{
    // entries and owners have fixed room for this many; proxies beyond it are not touched.
    // fleet_release applies the same bound.
    if (count > fleet_most_proxies)
        count = fleet_most_proxies;
    for (size_t i = 0; i < count; i++)
        start(&proxies[i]);
    SocketPollEntry entries[fleet_most_proxies];
    size_t owners[fleet_most_proxies];
    for (;;) {
        long long now = run_clock_ms();
        // Stays -1 when no exchange has a deadline, so the poll waits until a socket is ready.
        // Otherwise it becomes the shortest time left: with 800 ms and 300 ms to go, the poll
        // wakes after 300 ms at the latest.
        long long wait = -1;
        unsigned long watched = 0;
        for (size_t i = 0; i < count; i++) {
            FleetProxy *proxy = &proxies[i];
            if (proxy->stage == stage_done)
                continue;
            long long at = deadline(proxy);
            if (at != 0 && now >= at) {
                time_out(proxy, now);
                continue;
            }
            if (at != 0 && (wait < 0 || at - now < wait))
                wait = at - now;
            entries[watched].fd = proxy->handle;
            entries[watched].events = proxy->stage == stage_receiving ? POLLIN : POLLOUT;
            entries[watched].revents = 0;
            // Finished proxies are left out of entries, so positions there differ from those in
            // proxies; owners leads back. If proxy 0 is done, proxy 1 has entry 0 and owners[0] is
            // 1.
            owners[watched++] = i;
        }
        if (watched == 0)
            break;
        if (socket_poll(entries, watched, static_cast<int>(wait)) < 0) {
            // A failed poll says nothing about single sockets, so all exchanges still open end
            // here; those already finished keep their results.
            for (unsigned long k = 0; k < watched; k++)
                finish_with_error(&proxies[owners[k]], fleet_receive, "poll");
            break;
        }
        // Any event counts, an error or hang-up included: the connect result, send or recv in step
        // then brings out the cause. Each proxy has one entry, so one finished here is not met
        // again in this round.
        for (unsigned long k = 0; k < watched; k++)
            if (entries[k].revents != 0)
                step(&proxies[owners[k]], operation);
    }
}

void fleet_release(FleetProxy *proxies, size_t count)
{
    for (size_t i = 0; i < count && i < fleet_most_proxies; i++) {
        xrelease(proxies[i].reply);
        // Cleared along with the length so that a released entry neither points to freed memory
        // nor claims to hold bytes.
        proxies[i].reply = nullptr;
        proxies[i].used = 0;
    }
}
