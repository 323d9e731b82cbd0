// POSIX back end of the tests' platform helpers.
#include "common/test_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

void test_set_variable(const char *name, const char *value)
{
    // The last argument lets setenv replace a value already there.
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

std::string test_make_folder(void)
{
    // mkdtemp writes the unique name over the six X's, so this has to be a writable array, not a
    // pointer to a literal.
    char folder[] = "/tmp/statwell-test-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return "";
    return folder;
}

void test_remove_folder(const std::string &path)
{
    rmdir(path.c_str());
}

int test_socket_pair(socket_handle pair[2])
{
    return socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0 ? 0 : -1;
}

int test_peer_gone_error(void)
{
    return EPIPE;
}

FILE *test_unreadable_stream(const std::string &path)
{
    // The C library reads a stream opened for writing and fails.
    return fopen(path.c_str(), "w");
}
