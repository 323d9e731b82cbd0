#include "statwell/proxy/query_proxy.h"

#include <cstdio>
#include <cstring>

#include "common/describe_errno.h"
#include "common/sockets.h"
#include "common/text.h"
#include "common/base64.h"
#include "statwell/log/error_log.h"
#include "statwell/proxy/proxy_address.h"
#include "statwell/proxy/proxy_allowed.h"
#include "statwell/reply/render_reply.h"
#include "statwell/run_clock.h"
#include "statwell/proxy/run_limits.h"
#include "statwell/proxy/send_all.h"

namespace {

char credentials_buffer[1024];
char request_buffer[2048];

// Fills credentials_buffer with the two Basic authorisation lines of the
// proxy request, or empties it without a password. Returns 1 when they
// fit, 0 when they do not.
int format_basic_credentials(const PageRequest *request)
{
    credentials_buffer[0] = '\0';
    if (request->passwd == nullptr)
        return 1;
    if (!append_format(credentials_buffer, sizeof credentials_buffer, "%s:%s",
                       request->user_name ? request->user_name : "", request->passwd))
        return 0;
    const char *encoded = to_base64(credentials_buffer);
    credentials_buffer[0] = '\0';
    return append_format(credentials_buffer, sizeof credentials_buffer, "Authorization: Basic %s\r\n", encoded) &&
           append_format(credentials_buffer, sizeof credentials_buffer, "Proxy-Authorization: Basic %s\r\n", encoded);
}

// Whether the host must be put in brackets to stand in a URL: a colon
// outside brackets would start a port, so a bare IPv6 literal needs them.
// Only a valid literal is ever sent: any other text with a colon is no
// host the look-up knows.
int needs_brackets(const char *host)
{
    return host[0] != '[' && strchr(host, ':') != nullptr;
}

}  // namespace

int fits_request_line(const char *text)
{
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != '\0'; p++)
        if (*p <= ' ' || *p == 0x7F)
            return 0;
    return 1;
}

int format_proxy_request(const PageRequest *request, char *destination, size_t size)
{
    destination[0] = '\0';
    if (!fits_request_line(request->host) || !fits_request_line(request->operation))
        return 0;
    const char *left = needs_brackets(request->host) ? "[" : "";
    const char *right = left[0] != '\0' ? "]" : "";
    int fits = format_basic_credentials(request) &&
               append_format(destination, size, "GET cache_object://%s%s%s/%s HTTP/1.0\r\nAccept: */*\r\n%s\r\n", left,
                             request->host, right, request->operation, credentials_buffer);
    credentials_buffer[0] = '\0';
    if (!fits)
        destination[0] = '\0';
    return fits;
}

namespace {

// Gives handle, made for IPv4, the family of the address: an IPv6 address
// needs a socket of its own. Returns 0, or -1 with the error in errno and
// handle as it was.
int socket_for_address(socket_handle *handle, const SocketAddress *address)
{
    if (address->any.sa_family == AF_INET)
        return 0;
    socket_handle replacement = socket(address->any.sa_family, SOCK_STREAM, 0);
    if (!socket_is_valid(replacement)) {
        socket_error_to_errno();
        return -1;
    }
    socket_close(*handle);
    *handle = replacement;
    return 0;
}

// Connects within the run's connect time-out. Returns 0, or -1 with the
// reason for the error page in message (size bytes) and its status in
// *status.
int connect_within_limits(socket_handle handle, const SocketAddress *address, const PageRequest *request, char *message,
                          size_t size, PageStatus *status)
{
    SocketConnect connected = socket_connect_within(handle, &address->any, address->length, run_limits.connect_timeout);
    if (connected == socket_connect_timed_out) {
        snprintf(message, size,
                 "The proxy %s port %d did not accept the connection within %d s (STATWELL_CONNECT_TIMEOUT).\n",
                 request->host, request->port, run_limits.connect_timeout);
        *status = status_gateway_timeout;
        return -1;
    }
    if (connected != socket_connected) {
        socket_error_to_errno();
        snprintf(message, size, "connect: %s\n", describe_errno());
        *status = status_bad_gateway;
        return -1;
    }
    return 0;
}

// Connects the socket to the request's host and port and sends the request
// bytes; the socket may be replaced by one of the address's family. Sets
// *connecting to the moment connecting began (run_clock.h). Returns 0, or
// -1 with the reason for the error page in message (size bytes) and its
// status in *status.
int send_proxy_request(socket_handle *handle, const PageRequest *request, const char *bytes, size_t length,
                       long long *connecting, char *message, size_t size, PageStatus *status)
{
    SocketAddress address;
    if (proxy_address(request->host, request->port, &address) != 0) {
        snprintf(message, size, "Unknown host: %s\n", request->host);
        *status = status_bad_gateway;
        return -1;
    }
    if (socket_for_address(handle, &address) != 0) {
        snprintf(message, size, "socket: %s\n", describe_errno());
        *status = status_internal_error;
        return -1;
    }
    *connecting = run_clock_ms();
    if (connect_within_limits(*handle, &address, request, message, size, status) != 0)
        return -1;
    if (send_all(*handle, bytes, length) != 0) {
        snprintf(message, size, "send: %s\n", describe_errno());
        *status = status_bad_gateway;
        return -1;
    }
    return 0;
}

// Whether the run may not even try: with a limit setting it cannot read, a
// port outside 1 to 65535, or a proxy that STATWELL_PROXIES does not allow.
// Returns 1 with the message for the error page (size bytes) and its
// status in *status, or 0.
int refused_before_connecting(const PageRequest *request, char *message, size_t size, PageStatus *status)
{
    *status = status_internal_error;
    if (run_limits_settle(message, size) != 0)
        return 1;
    *status = status_bad_request;
    if (request->port < 1 || request->port > 65535) {
        snprintf(message, size, "The port %d is no TCP port: a port is a number from 1 to 65535.\n", request->port);
        return 1;
    }
    *status = status_forbidden;
    return proxy_refused(request->host, request->port, message, size);
}

}  // namespace

int query_proxy(PageRequest *request)
{
    char message[1024];
    PageStatus failure = status_ok;
    if (refused_before_connecting(request, message, sizeof message, &failure)) {
        report_error_page(request, failure, message, nullptr);
        return 1;
    }
    // The request is built before connecting, so an overlong one is
    // refused whole instead of being sent cut.
    if (!format_proxy_request(request, request_buffer, sizeof request_buffer)) {
        report_error_page(request, status_bad_request,
                          "The request cannot be sent to the proxy: the host or operation holds a blank or a "
                          "control character, or the host, operation, manager name or password is too long.\n",
                          nullptr);
        return 1;
    }
    // Made before the look-up, for IPv4, so that a sockets layer that did
    // not start shows as such rather than as an unknown host.
    socket_handle handle = socket(AF_INET, SOCK_STREAM, 0);
    if (!socket_is_valid(handle)) {
        socket_error_to_errno();
        snprintf(message, sizeof message, "socket: %s\n", describe_errno());
        report_error_page(request, status_internal_error, message, nullptr);
        return 1;
    }
    int status;
    long long connecting = 0;
    if (send_proxy_request(&handle, request, request_buffer, strlen(request_buffer), &connecting, message,
                           sizeof message, &failure) != 0) {
        report_error_page(request, failure, message, nullptr);
        status = 1;
    } else {
        status = render_reply(handle, request, connecting);
    }
    socket_close(handle);
    return status;
}
