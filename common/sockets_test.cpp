// The sockets layer's time-outs, on loopback: a listener whose backlog is
// full takes no further connection, so a connect to it waits; an accepted
// connection that never sends lets a receive wait.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "common/describe_errno.h"
#include "common/sockets.h"

namespace {

// A listener on a free loopback port, with the given backlog.
struct Listener {
    socket_handle handle;
    struct sockaddr_in address;
};

Listener listen_on_loopback(int backlog)
{
    int major = 0;
    int minor = 0;
    EXPECT_EQ(sockets_layer_start(&major, &minor), 0);
    Listener listener;
    listener.handle = socket(AF_INET, SOCK_STREAM, 0);
    memset(&listener.address, 0, sizeof listener.address);
    listener.address.sin_family = AF_INET;
    listener.address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof listener.address;
    EXPECT_EQ(bind(listener.handle, reinterpret_cast<struct sockaddr *>(&listener.address), length), 0);
    EXPECT_EQ(listen(listener.handle, backlog), 0);
    EXPECT_EQ(getsockname(listener.handle, reinterpret_cast<struct sockaddr *>(&listener.address), &length), 0);
    return listener;
}

SocketConnect connect_to(const Listener &listener, socket_handle handle, int seconds)
{
    return socket_connect_within(handle, reinterpret_cast<const struct sockaddr *>(&listener.address),
                                 sizeof listener.address, seconds);
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(SocketsLayer, ConnectWithin)
{
    // A port that is bound but not listening refuses.
    Listener full = listen_on_loopback(0);  // (also starts the layer)
    socket_handle closed = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(closed, reinterpret_cast<struct sockaddr *>(&address), length), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<struct sockaddr *>(&address), &length), 0);
    socket_handle refused = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(socket_connect_within(refused, reinterpret_cast<struct sockaddr *>(&address), sizeof address, 5),
              socket_connect_failed);
    socket_error_to_errno();
    EXPECT_NE(std::string(describe_errno()).find("Connection refused"), std::string::npos) << describe_errno();
    socket_close(refused);
    socket_close(closed);

    // A backlog of 0 queues one connection; the next one waits for its
    // time-out.
    socket_handle first = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(connect_to(full, first, 5), socket_connected);
    socket_handle waiting = socket(AF_INET, SOCK_STREAM, 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(connect_to(full, waiting, 1), socket_connect_timed_out);
    EXPECT_GE(seconds_since(start), 0.9);
    EXPECT_LT(seconds_since(start), 3.0);
    socket_close(waiting);
    socket_close(first);
    socket_close(full.handle);
}

TEST(SocketsLayer, ReceiveTimeOutOnABlockingSocket)
{
    Listener listener = listen_on_loopback(4);
    socket_handle client = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(connect_to(listener, client, 5), socket_connected);
    ASSERT_EQ(socket_set_receive_timeout_ms(client, 1000), 0);
    char byte;
    auto start = std::chrono::steady_clock::now();
    // Waits its second: the connect left the socket blocking.
    EXPECT_LT(recv(client, &byte, 1, 0), 0);
    EXPECT_TRUE(socket_receive_timed_out());
    EXPECT_GE(seconds_since(start), 0.9);
    socket_close(client);
    socket_close(listener.handle);
}
