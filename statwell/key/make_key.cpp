#include "statwell/key/make_key.h"

#include <cstdio>
#include <cstring>

#include "common/random_bytes.h"
#include "common/text.h"
#include "common/wipe_secret.h"
#include "statwell/key/key_file.h"
#include "statwell/key/key_path.h"

namespace {

enum { key_bytes = 32, fresh_random_bytes = 8 };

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
    case key_file_folder_open:
        fprintf(stderr,
                "statwell: --make-key: %s: refused: %s; whoever may write there could put a key of their own in "
                "its place\n",
                path, error);
        return make_key_unsafe;
    case key_file_changed:
        fprintf(stderr, "statwell: --make-key: %s\n", error);
        return make_key_unsafe;
    case key_file_failed:
        break;
    }
    fprintf(stderr, "statwell: --make-key: %s: %s\n", path, error);
    return make_key_failed;
}

// The suffix of the new file's name beside the key: ".new-" and random
// hexadecimal digits, so that no one can have made that name first.
int fresh_suffix(char *suffix, size_t size)
{
    unsigned char random[fresh_random_bytes];
    if (random_bytes(random, sizeof random) != 0)
        return -1;
    copy_bounded(suffix, ".new-", size);
    for (unsigned char byte : random)
        append_format(suffix, size, "%02x", byte);
    return 0;
}

}  // namespace

int make_key_command(int argc, char **argv)
{
    const char *user = nullptr;
    const char *path = nullptr;
    int replace = 0;
    for (int i = 2; i < argc; i++) {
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
        path = token_key_path();
    char error[1024] = "";
    char suffix[32];
    unsigned char key[key_bytes];
    if (fresh_suffix(suffix, sizeof suffix) != 0 || random_bytes(key, sizeof key) != 0) {
        copy_bounded(error, "the system's random source failed", sizeof error);
        return report(key_file_failed, path, user, error);
    }
    // The new key is made beside its place under a name of its own, then
    // put there in one step: a reader sees the old key or the new one.
    KeyFileResult result = key_file_make(path, suffix, key, sizeof key, user, replace, error, sizeof error);
    wipe_secret(key, sizeof key);
    return report(result, path, user, error);
}
