/*
 * Makes a token key file in three steps: parse the arguments, write 32 random bytes to a neighbour
 * of the target path, and move that file into place. The key file functions do the file work and
 * give back a KeyFileResult, with a text for a failure in the error buffer. Apart from a usage
 * error, each way out goes through report, which turns the result into the exit status and, for a
 * failure, a line on standard error.
 */
#include "statwell/make_key.h"

#include <cstdio>
#include <cstring>

#include "common/random_bytes.h"
#include "common/text.h"
#include "common/wipe_secret.h"
#include "statwell/key_file.h"

#ifndef STATWELL_DEFAULT_KEY_FILE
#define STATWELL_DEFAULT_KEY_FILE "/etc/statwell/token.key"
#endif

namespace {

enum { key_bytes = 32 };

const char usage_line[] = "usage: statwell --make-key [--owner USER] [--replace] [PATH]";

// The exit status and the one line on standard error for a failed step.
int report(KeyFileResult result, const char *path, const char *user, const char *error)
{
    switch (result) {
    case key_file_done:
        return make_key_done;
    case key_file_exists:
        fprintf(stderr,
                "statwell: --make-key: %s exists; a key is never overwritten (--replace makes a new one in its "
                "place, which ends every session)\n",
                path);
        return make_key_exists;
    case key_file_no_permission:
        fprintf(stderr, "statwell: --make-key: %s: no permission: %s\n", path, error);
        return make_key_no_permission;
    case key_file_no_user:
        fprintf(stderr, "statwell: --make-key: no such user: %s\n", user);
        return make_key_no_user;
    case key_file_failed:
        break;
    }
    fprintf(stderr, "statwell: --make-key: %s: %s\n", path, error);
    return make_key_failed;
}

}  // namespace

int make_key_command(int argc, char **argv)
{
    const char *user = nullptr;
    const char *path = nullptr;
    int replace = 0;
    for (int i = 2; i < argc; i++) {
        // An --owner that comes last, precedes an empty name or is given twice fails this test,
        // and its dash keeps it from being taken as PATH, so it ends in the usage line.
        if (strcmp(argv[i], "--owner") == 0 && i + 1 < argc && argv[i + 1][0] != '\0' && user == nullptr) {
            user = argv[++i];
        } else if (strcmp(argv[i], "--replace") == 0 && !replace) {
            replace = 1;
        } else if (argv[i][0] != '-' && argv[i][0] != '\0' && path == nullptr) {
            path = argv[i];
        } else {
            fprintf(stderr, "statwell: --make-key: %s\n", usage_line);
            return make_key_usage;
        }
    }
    if (path == nullptr)
        path = STATWELL_DEFAULT_KEY_FILE;
    char error[512] = "";
    if (!replace && key_file_present(path))
        return report(key_file_exists, path, user, error);

    // The new key is made beside its place under a name of its own, then
    // put there in one step: a reader sees the old key or the new one.
    char fresh[4096];
    copy_bounded(fresh, path, sizeof fresh);
    // The size of ".new" counts its terminator, 5 in all: a path of 4091 characters just fills the
    // 4096 bytes, and one of 4092 is refused before a cut name could be removed or created.
    if (strlen(path) + sizeof ".new" > sizeof fresh) {
        copy_bounded(error, "the path is too long", sizeof error);
        return report(key_file_failed, path, user, error);
    }
    append_bounded(fresh, sizeof fresh, ".new");  // always fits
    key_file_remove(fresh);                       // left by a run that was stopped
    unsigned char key[key_bytes];
    if (random_bytes(key, sizeof key) != 0) {
        copy_bounded(error, "the system's random source failed", sizeof error);
        return report(key_file_failed, path, user, error);
    }
    KeyFileResult result = key_file_create(fresh, key, sizeof key, user, replace ? path : nullptr, error, sizeof error);
    // The wipe comes before the result is looked at, so it happens whether or not the file was
    // created.
    wipe_secret(key, sizeof key);
    if (result == key_file_done) {
        result = key_file_install(fresh, path, replace, error, sizeof error);
        // A file that did not reach its place still holds the new key, so it is not left behind.
        if (result != key_file_done)
            key_file_remove(fresh);
    }
    return report(result, path, user, error);
}
