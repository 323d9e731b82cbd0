// Tests of the plain TCP probe that tells a refused TLS handshake from a
// server that is down.
#include <gtest/gtest.h>

#include "common/sockets.h"
#include "plugins/dirbind/port_answers.h"

// A refused TLS handshake is told from a server that is down by whether
// the server takes a plain connection.
TEST(PortAnswers, ListenerAndClosedPort)
{
    int major, minor;
    ASSERT_EQ(sockets_layer_start(&major, &minor), 0);
    socket_handle listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(socket_is_valid(listener));
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<struct sockaddr *>(&address), &length), 0);
    int port = ntohs(address.sin_port);
    EXPECT_EQ(port_answers("127.0.0.1", port, 2), 1);
    socket_close(listener);
    EXPECT_EQ(port_answers("127.0.0.1", port, 2), 0);
    EXPECT_EQ(port_answers("127.0.0.1", 0, 2), 0);
    EXPECT_EQ(port_answers(nullptr, port, 2), 0);
    sockets_layer_stop();
}
