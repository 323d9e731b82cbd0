/*
 * Turns a short text into an encrypted, URL-safe token and back, under a key read from a file when
 * it is first needed. Sealing, opening and the accessors all go through read_key, whose outcome,
 * good or bad, stays in the file-scope variables for the rest of the run. A failed read also
 * prepares two texts there, a short cause for the log and longer advice for the page. Sealing
 * builds nonce, ciphertext and tag in one buffer and encodes it; opening decodes the token and
 * cuts the same layout apart.
 */
#include "statwell/token_seal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/describe_errno.h"
#include "common/random_bytes.h"
#include "common/text.h"
#include "common/wipe_secret.h"
#include "common/base64.h"
#include "statwell/key_advice.h"
#include "statwell/run_user.h"
#include "statwell/token_cipher.h"

#ifndef STATWELL_DEFAULT_KEY_FILE
#define STATWELL_DEFAULT_KEY_FILE "/etc/statwell/token.key"
#endif

namespace {

// With 28 bytes taken by nonce and tag, the longest text that can be sealed is 2048 - 28 = 2020
// bytes.
enum { key_size = cipher_key_size, nonce_size = token_nonce_size, tag_size = token_tag_size, max_sealed_bytes = 2048 };
// Offsets here use the token's sizes while the cipher reads and writes its own; if they differed,
// the tag would land in the wrong place.
static_assert(static_cast<int>(token_nonce_size) == static_cast<int>(cipher_nonce_size) &&
                  static_cast<int>(token_tag_size) == static_cast<int>(cipher_tag_size),
              "the cipher's sizes are the token's");

unsigned char token_key[key_size];
int key_state = 0;  // 0 not read yet, 1 ready, -1 unreadable
char key_problem[1024];
char key_fault[512];

}  // namespace

const char *token_key_path(void)
{
    const char *path = getenv("STATWELL_KEY_FILE");
    return (path && path[0] != '\0') ? path : STATWELL_DEFAULT_KEY_FILE;
}

namespace {

// Notes why the key cannot be used: the short cause for the error log and
// the page's advice, which fits the cause. errno_value is the failed
// open's or read's error; a size problem passes 0 with the bytes read.
void note_key_problem(const char *path, int errno_value, size_t bytes_read)
{
    const char *user = run_user_name();
    const char *owner = user ? user : "WEB-SERVER-USER";
    key_problem[0] = '\0';
    key_fault[0] = '\0';
    // ENOTDIR means that a parent in the path is not a folder, so the file cannot exist either and
    // the same advice fits.
    if (errno_value == ENOENT || errno_value == ENOTDIR) {
        copy_bounded(key_fault, "missing", sizeof key_fault);
        append_format(key_problem, sizeof key_problem,
                      "The token key file %s does not exist. Make one, readable only by the user the web server "
                      "runs statwell as (%s), with this line %s:\n",
                      path, user ? user : "unknown", key_advice_how);
        append_key_recipe(key_problem, sizeof key_problem, path, owner, 0);
    } else if (errno_value == EACCES || errno_value == EPERM) {
        append_format(key_fault, sizeof key_fault, "permission denied to user %s", user ? user : "unknown");
        append_format(key_problem, sizeof key_problem,
                      "The token key file %s cannot be read by the user statwell runs as (%s). It must belong to "
                      "that user and be readable by it only, in a folder it may enter:\n",
                      path, user ? user : "unknown");
        append_key_ownership(key_problem, sizeof key_problem, path, owner);
    } else if (errno_value != 0) {
        // describe_errno takes no argument, so the saved error is put back first; calls since the
        // failure may have changed errno.
        errno = errno_value;
        append_format(key_fault, sizeof key_fault, "%s", describe_errno());
        append_format(key_problem, sizeof key_problem, "The token key file %s cannot be read: %s.\n", path,
                      key_fault);
    } else {
        // read_key stops at 33 bytes, so the true size of a longer file is unknown and no number
        // is given.
        if (bytes_read > key_size)
            append_format(key_fault, sizeof key_fault, "holds more than 32 bytes");
        else
            append_format(key_fault, sizeof key_fault, "holds %lu bytes, not 32", static_cast<unsigned long>(bytes_read));
        append_format(key_problem, sizeof key_problem,
                      "The token key file %s %s: it must hold exactly 32 bytes. Make a new one (managers then log "
                      "in again) with this line %s:\n",
                      path, key_fault, key_advice_how);
        append_key_recipe(key_problem, sizeof key_problem, path, owner, 1);
    }
}

// Reads the key file once: it must hold exactly 32 bytes.
void read_key(void)
{
    if (key_state != 0)
        return;
    // Marked as failed before anything is tried, so every early return leaves a final state and
    // the file is not tried again.
    key_state = -1;
    const char *path = token_key_path();
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        note_key_problem(path, errno, 0);
        return;
    }
    // The spare byte exposes an oversized file: 40 bytes give got = 33, where a 32-byte buffer
    // would have accepted the first 32.
    unsigned char bytes[key_size + 1];
    errno = 0;
    size_t got = fread(bytes, 1, sizeof bytes, file);
    // A short count can mean end of file or an error, and ferror tells which. This is settled
    // before fclose, which may change errno; EIO stands in when the failed read set none.
    int read_errno = ferror(file) ? (errno != 0 ? errno : EIO) : 0;
    fclose(file);
    if (read_errno != 0 || got != key_size) {
        note_key_problem(path, read_errno, got);
    } else {
        memcpy(token_key, bytes, key_size);
        key_state = 1;
    }
    wipe_secret(bytes, sizeof bytes);
}

}  // namespace

int token_key_ready(void)
{
    read_key();
    return key_state == 1;
}

const char *token_key_problem(void)
{
    // Reads the key itself if need be, so the problem can be asked for without calling
    // token_key_ready first.
    read_key();
    return key_state == 1 ? "" : key_problem;
}

const char *token_key_fault(void)
{
    read_key();
    return key_state == 1 ? "" : key_fault;
}

int seal_token(const char *text, char *destination, size_t size)
{
    if (size > 0)
        destination[0] = '\0';
    size_t length = strlen(text);
    if (!token_key_ready() || length + nonce_size + tag_size > max_sealed_bytes)
        return -1;
    unsigned char sealed[max_sealed_bytes];
    // random_bytes reports success as 0, unlike the two calls after it. The nonce must be fresh
    // each time, since GCM loses its protection when one repeats under the same key. A 5-byte text
    // gives nonce 0-11, ciphertext 12-16 and tag 17-32: 33 bytes, or 44 characters.
    int ok = random_bytes(sealed, nonce_size) == 0 &&
             cipher_seal(token_key, sealed, reinterpret_cast<const unsigned char *>(text), length, sealed + nonce_size,
                         sealed + nonce_size + length) &&
             base64url_encode(sealed, nonce_size + length + tag_size, destination, size);
    wipe_secret(sealed, sizeof sealed);
    return ok ? 0 : -1;
}

int open_token(const char *token, char *destination, size_t size)
{
    if (size > 0)
        destination[0] = '\0';
    if (!token_key_ready())
        return 0;
    unsigned char sealed[max_sealed_bytes];
    size_t count = 0;
    // The minimum of 28 bytes, which is a sealed empty text, also keeps the unsigned subtraction
    // below from wrapping round.
    if (!base64url_decode(token, sealed, sizeof sealed, &count) || count < nonce_size + tag_size)
        return 0;
    size_t length = count - nonce_size - tag_size;
    // Leaves room for the terminator, and refuses a size of 0, so the writes to destination below
    // stay inside it.
    if (length + 1 > size)
        return 0;
    unsigned char *plain = reinterpret_cast<unsigned char *>(destination);
    // Decrypts straight into destination. A zero byte inside the text is refused because a caller
    // reading a C string would see it cut short there.
    int ok = cipher_open(token_key, sealed, sealed + nonce_size, length, sealed + nonce_size + length, plain) &&
             memchr(plain, '\0', length) == nullptr;
    wipe_secret(sealed, sizeof sealed);
    if (ok) {
        destination[length] = '\0';
    } else {
        // The cipher may have written text before the tag proved wrong, so those bytes are erased
        // and not just hidden behind a terminator.
        wipe_secret(destination, length < size ? length : size);
        destination[0] = '\0';
    }
    return ok;
}
