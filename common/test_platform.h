// What the unit tests need of the platform beyond the project's own layers:
// environment variables, a private temporary folder and a connected pair of
// stream sockets. One back end per platform; linked into the tests only.
#ifndef COMMON_TEST_PLATFORM_H
#define COMMON_TEST_PLATFORM_H

#include <cstdio>
#include <string>

#include "common/sockets.h"

// Sets the environment variable name to value; a null value removes it.
// On Windows an empty value removes it too.
void test_set_variable(const char *name, const char *value);

// Makes a new folder only this user can use, under the system's temporary
// folder; returns its path, or the empty text on failure.
std::string test_make_folder(void);
// Removes an empty folder.
void test_remove_folder(const std::string &path);

// Connects two stream sockets to each other (a local socket pair, or two
// ends of a loopback TCP connection). Returns 0, or -1 on failure.
int test_socket_pair(socket_handle pair[2]);

// A stream on the file at path (made empty) whose every read fails: the
// file is open for writing only. Null on failure.
FILE *test_unreadable_stream(const std::string &path);

// The error a send reports once the peer's end is closed.
int test_peer_gone_error(void);

#endif
