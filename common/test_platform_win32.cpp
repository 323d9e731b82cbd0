// Windows back end of the tests' platform helpers. There is no socketpair:
// the pair is the two ends of a TCP connection on the loopback address.
#include "common/test_platform.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

// Gives the tests environment variables, temporary folders, socket pairs and failing streams
// through Windows calls. The functions keep no state between them; sockets and streams they hand
// out are the caller's to close. Folder, socket and stream failures come back as an empty path, -1
// or null.
void test_set_variable(const char *name, const char *value)
{
    _putenv_s(name, value != nullptr ? value : "");
}

std::string test_make_folder(void)
{
    char base[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof base, base);
    if (length == 0 || length > MAX_PATH)
        return "";
    // The process id keeps runs side by side apart, and attempt steps over names already taken,
    // since CreateDirectoryA fails on those.
    for (unsigned attempt = 0; attempt < 100; attempt++) {
        char folder[MAX_PATH + 64];
        snprintf(folder, sizeof folder, "%sstatwell-test-%lu-%u", base, GetCurrentProcessId(), attempt);
        if (CreateDirectoryA(folder, nullptr))
            return folder;
    }
    return "";
}

void test_remove_folder(const std::string &path)
{
    RemoveDirectoryA(path.c_str());
}

int test_socket_pair(socket_handle pair[2])
{
    WSADATA data;
    WSAStartup(MAKEWORD(2, 0), &data);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener == INVALID_SOCKET)
        return -1;
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    // Port 0 lets the system pick a free port; getsockname then puts the real one into address for
    // the connect below.
    int ok = bind(listener, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0 &&
             listen(listener, 1) == 0 &&
             getsockname(listener, reinterpret_cast<struct sockaddr *>(&address), &size) == 0;
    pair[0] = pair[1] = INVALID_SOCKET;
    if (ok) {
        pair[0] = socket(AF_INET, SOCK_STREAM, 0);
        // The listener's backlog lets this connect complete before accept is called, so one thread
        // can make both ends.
        ok = pair[0] != INVALID_SOCKET &&
             connect(pair[0], reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0;
    }
    if (ok) {
        pair[1] = accept(listener, nullptr, nullptr);
        ok = pair[1] != INVALID_SOCKET;
    }
    closesocket(listener);
    if (!ok) {
        if (pair[0] != INVALID_SOCKET)
            closesocket(pair[0]);
        if (pair[1] != INVALID_SOCKET)
            closesocket(pair[1]);
    }
    return ok ? 0 : -1;
}

int test_peer_gone_error(void)
{
    return WSAECONNRESET;
}

FILE *test_unreadable_stream(const std::string &path)
{
    int descriptor = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return nullptr;
    // The mode asks for reading while the descriptor allows only writing, so the stream opens but
    // its reads fail. Once opened, it owns the descriptor.
    FILE *stream = _fdopen(descriptor, "rb");
    if (stream == nullptr)
        _close(descriptor);
    return stream;
}
