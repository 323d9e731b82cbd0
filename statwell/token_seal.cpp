#include "statwell/token_seal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/describe_errno.h"
#include "statwell/base64.h"
#include "statwell/token_cipher.h"

#ifndef STATWELL_DEFAULT_KEY_FILE
#define STATWELL_DEFAULT_KEY_FILE "/etc/statwell/token.key"
#endif

enum { key_size = cipher_key_size, nonce_size = token_nonce_size, tag_size = token_tag_size, max_sealed_bytes = 2048 };
static_assert(static_cast<int>(token_nonce_size) == static_cast<int>(cipher_nonce_size) &&
                  static_cast<int>(token_tag_size) == static_cast<int>(cipher_tag_size),
              "the cipher's sizes are the token's");

static unsigned char token_key[key_size];
static int key_state = 0;  // 0 not read yet, 1 ready, -1 unreadable
static char key_problem[1024];

const char *token_key_path(void)
{
    const char *path = getenv("STATWELL_KEY_FILE");
    return (path && path[0] != '\0') ? path : STATWELL_DEFAULT_KEY_FILE;
}

// Notes why the key cannot be used, with the way to make one.
static void note_key_problem(const char *path, const char *why)
{
    snprintf(key_problem, sizeof key_problem,
             "The token key file %s cannot be used: %s.\n"
             "Make one with: head -c 32 /dev/urandom > %s\n"
             "and make it readable by the web server's user only.\n",
             path, why, path);
}

// Reads the key file once: it must hold exactly 32 bytes.
static void read_key(void)
{
    if (key_state != 0)
        return;
    key_state = -1;
    const char *path = token_key_path();
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        note_key_problem(path, describe_errno());
        return;
    }
    unsigned char bytes[key_size + 1];
    size_t got = fread(bytes, 1, sizeof bytes, file);
    int failed = ferror(file);
    fclose(file);
    if (failed) {
        note_key_problem(path, "it cannot be read");
    } else if (got != key_size) {
        note_key_problem(path, "it must hold exactly 32 bytes");
    } else {
        memcpy(token_key, bytes, key_size);
        key_state = 1;
    }
    cipher_wipe(bytes, sizeof bytes);
}

int token_key_ready(void)
{
    read_key();
    return key_state == 1;
}

const char *token_key_problem(void)
{
    read_key();
    return key_state == 1 ? "" : key_problem;
}

int seal_token(const char *text, char *destination, size_t size)
{
    if (size > 0)
        destination[0] = '\0';
    size_t length = strlen(text);
    if (!token_key_ready() || length + nonce_size + tag_size > max_sealed_bytes)
        return 0;
    unsigned char sealed[max_sealed_bytes];
    int ok = cipher_random(sealed, nonce_size) &&
             cipher_seal(token_key, sealed, reinterpret_cast<const unsigned char *>(text), length, sealed + nonce_size,
                         sealed + nonce_size + length) &&
             base64url_encode(sealed, nonce_size + length + tag_size, destination, size);
    cipher_wipe(sealed, sizeof sealed);
    return ok;
}

int open_token(const char *token, char *destination, size_t size)
{
    if (size > 0)
        destination[0] = '\0';
    if (!token_key_ready())
        return 0;
    unsigned char sealed[max_sealed_bytes];
    size_t count = 0;
    if (!base64url_decode(token, sealed, sizeof sealed, &count) || count < nonce_size + tag_size)
        return 0;
    size_t length = count - nonce_size - tag_size;
    if (length + 1 > size)
        return 0;
    unsigned char *plain = reinterpret_cast<unsigned char *>(destination);
    int ok = cipher_open(token_key, sealed, sealed + nonce_size, length, sealed + nonce_size + length, plain) &&
             memchr(plain, '\0', length) == nullptr;
    cipher_wipe(sealed, sizeof sealed);
    if (ok) {
        destination[length] = '\0';
    } else {
        cipher_wipe(destination, length < size ? length : size);
        destination[0] = '\0';
    }
    return ok;
}
