/*
 * Turns a text into a URL-safe token and back, under a 32-byte key read from a file when first
 * asked for. Every function offered here starts from read_key, which runs its body once and leaves
 * either token_key filled and key_state at 1, or key_state at -1 with the two message buffers
 * filled. seal_token and open_token share one byte layout, nonce then ciphertext then tag, built
 * in a local buffer that goes through cipher_seal or cipher_open and through Base64. A caller that
 * gets a failure can ask token_key_remedy and token_key_cause whether the key was the reason.
 */
#include "statwell/request/token_seal.h"

#include <cstring>

#include "common/base64.h"
#include "common/random_bytes.h"
#include "common/text.h"
#include "common/wipe_secret.h"
#include "statwell/key/key_advice.h"
#include "statwell/key/key_folder.h"
#include "statwell/key/key_path.h"
#include "statwell/key/key_read.h"
#include "statwell/run_user.h"
#include "statwell/request/token_cipher.h"

namespace {

// max_sealed_bytes bounds the raw bytes before Base64, nonce and tag included, so a text may have
// at most 2048 - 12 - 16 = 2020 bytes.
enum { key_size = cipher_key_size, nonce_size = token_nonce_size, tag_size = token_tag_size, max_sealed_bytes = 2048 };
static_assert(static_cast<int>(token_nonce_size) == static_cast<int>(cipher_nonce_size) &&
                  static_cast<int>(token_tag_size) == static_cast<int>(cipher_tag_size),
              "the cipher's sizes are the token's");

// Holds the key only while key_state is 1; until then its bytes must not be used.
unsigned char token_key[key_size];
int key_state = 0;  // 0 not read yet, 1 ready, -1 unreadable
char key_problem[2048];
char key_fault[512];

// Notes why the key cannot be used: the short cause for the error log and
// the page's advice, which fits the cause. detail is the back end's text;
// a key of the wrong size passes key_read_done with the bytes read. No
// command is ever advised that would follow a link.
void note_key_problem(const char *path, KeyReadResult result, const char *detail, size_t bytes_read)
{
    // Without a user name the commands carry WEB-SERVER-USER and the sentences say "unknown".
    const char *user = run_user_name();
    const char *owner = user ? user : "WEB-SERVER-USER";
    const char *known = user ? user : "unknown";
    // The append calls below add to what the buffers hold, so both must start as empty text.
    key_problem[0] = '\0';
    key_fault[0] = '\0';
    switch (result) {
    case key_read_missing:
        copy_bounded(key_fault, "missing", sizeof key_fault);
        append_format(key_problem, sizeof key_problem,
                      "The token key file %s does not exist. Make one, readable only by the user the web server "
                      "runs statwell as (%s), with this line %s:\n",
                      path, known, key_advice_how);
        // The last argument is 0 only here, where no file exists yet; the cases that put a new key
        // in an existing file's place pass 1.
        append_key_recipe(key_problem, sizeof key_problem, path, owner, 0);
        return;
    case key_read_no_permission:
        append_format(key_fault, sizeof key_fault, "permission denied to user %s", known);
        append_format(key_problem, sizeof key_problem,
                      "The token key file %s cannot be read by the user statwell runs as (%s). It must belong to "
                      "that user and be readable by it only, in a folder it may enter:\n",
                      path, known);
        append_key_ownership(key_problem, sizeof key_problem, path, owner);
        return;
    case key_read_folder_closed:
        append_format(key_fault, sizeof key_fault, "its folder is closed to user %s", known);
        append_format(key_problem, sizeof key_problem,
                      "The folder of the token key file %s cannot be entered by the user statwell runs as (%s): "
                      "%s.\n",
                      path, known, detail);
        return;
    // Both kinds get the recipe for a new key and no ownership command, unlike
    // key_read_unprotected, where the file itself may be kept.
    case key_read_link:
    case key_read_not_regular:
        if (result == key_read_link)
            copy_bounded(key_fault, "a symbolic link", sizeof key_fault);
        else
            append_format(key_fault, sizeof key_fault, "not a regular file (%s)", detail);
        append_format(key_problem, sizeof key_problem,
                      result == key_read_link
                          ? "The token key file %s is a symbolic link, which statwell never follows: whoever may "
                            "change the link could choose the key. Put a key file in its place (managers then log "
                            "in again) with this line %s:\n"
                          : "The token key file %s is not a regular file. Put a key file in its place (managers "
                            "then log in again) with this line %s:\n",
                      path, key_advice_how);
        append_key_recipe(key_problem, sizeof key_problem, path, owner, 1);
        return;
    case key_read_unprotected:
        append_format(key_fault, sizeof key_fault, "not protected: %s", detail);
        append_format(key_problem, sizeof key_problem,
                      "The token key file %s is not protected: %s. It must belong to the system or the user "
                      "statwell runs as (%s), and no other account may read it or change it. Mend it with this "
                      "line %s:\n",
                      path, detail, known, key_advice_how);
        append_key_ownership(key_problem, sizeof key_problem, path, owner);
        append_bounded(key_problem, sizeof key_problem,
                       "If another account may have read the key, make a new one instead (managers then log in "
                       "again):\n");
        append_key_recipe(key_problem, sizeof key_problem, path, owner, 1);
        return;
    case key_read_folder_open: {
        append_format(key_fault, sizeof key_fault, "unsafe folder: %s", detail);
        append_format(key_problem, sizeof key_problem,
                      "The token key file %s is not used: %s, and whoever may write there could put a key of "
                      "their own in its place. Only root and the key's owner may write the folder; mend it with "
                      "this line %s:\n",
                      path, detail, key_advice_how);
        char folder[4096];
        char name[256];
        // When the path does not split into these buffers, the message ends after its sentence,
        // without a command.
        if (key_path_split(path, folder, sizeof folder, name, sizeof name) == 0)
            append_folder_protection(key_problem, sizeof key_problem, folder, owner);
        return;
    }
    case key_read_failed:
        append_format(key_fault, sizeof key_fault, "%s", detail);
        append_format(key_problem, sizeof key_problem, "The token key file %s cannot be read: %s.\n", path, key_fault);
        return;
    // The one result that leaves the switch by break: the read went well, so the size must be what
    // is wrong.
    case key_read_done:
        break;
    }
    // read_key asks for at most 33 bytes, so a count above 32 says only that the file is longer,
    // not how long. A file of 31 bytes gives "holds 31 bytes, not 32".
    if (bytes_read > key_size)
        append_format(key_fault, sizeof key_fault, "holds more than 32 bytes");
    else
        append_format(key_fault, sizeof key_fault, "holds %lu bytes, not 32", static_cast<unsigned long>(bytes_read));
    // key_fault serves as the verb of this sentence, so its wording must go on reading well after
    // the file's path.
    append_format(key_problem, sizeof key_problem,
                  "The token key file %s %s: it must hold exactly 32 bytes. Make a new one (managers then log "
                  "in again) with this line %s:\n",
                  path, key_fault, key_advice_how);
    append_key_recipe(key_problem, sizeof key_problem, path, owner, 1);
}

// Reads the key file once: it must hold exactly 32 bytes.
void read_key(void)
{
    if (key_state != 0)
        return;
    // Marked as failed before the attempt, so only the success branch has to change it. A failure
    // stays for the rest of the run, even if the file is mended meanwhile.
    key_state = -1;
    const char *path = token_key_path();
    // One byte more than a key: a file of 33 bytes or more then shows as got == 33 instead of
    // passing on its first 32.
    unsigned char bytes[key_size + 1];
    size_t got = 0;
    char detail[512];
    KeyReadResult result = key_read(path, bytes, sizeof bytes, &got, detail, sizeof detail);
    if (result != key_read_done || got != key_size) {
        note_key_problem(path, result, detail, got);
    } else {
        memcpy(token_key, bytes, key_size);
        key_state = 1;
    }
    // Wiped on both paths, since a file of the wrong size may still hold key bytes.
    wipe_secret(bytes, sizeof bytes);
}

}  // namespace

int token_key_ready(void)
{
    read_key();
    return key_state == 1;
}

const char *token_key_remedy(void)
{
    read_key();
    // The empty text, not null, when the key is ready; otherwise a pointer to the static buffer,
    // which the caller must not free.
    return key_state == 1 ? "" : key_problem;
}

const char *token_key_cause(void)
{
    read_key();
    return key_state == 1 ? "" : key_fault;
}

int seal_token(const char *text, char *destination, size_t size)
{
    if (size > 0)
        destination[0] = '\0';
    size_t length = strlen(text);
    // Checked before the buffer is filled, because the writes below rely on nonce, text and tag
    // fitting in it.
    if (!token_key_ready() || length + nonce_size + tag_size > max_sealed_bytes)
        return -1;
    unsigned char sealed[max_sealed_bytes];
    // The order matters: the nonce must stand in the buffer before cipher_seal reads it, and a
    // failing step stops the rest. The first two calls report success as 0, base64url_encode as
    // nonzero. A text of 10 bytes makes 38 bytes, with the tag at offset 22, and 51 characters of
    // token.
    int ok = random_bytes(sealed, nonce_size) == 0 &&
             cipher_seal(token_key, sealed, reinterpret_cast<const unsigned char *>(text), length, sealed + nonce_size,
                         sealed + nonce_size + length) == 0 &&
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
    // The lower bound of 28 bytes keeps the subtraction below from wrapping round. Exactly 28 is
    // allowed and means an empty text.
    if (!base64url_decode(token, sealed, sizeof sealed, &count) || count < nonce_size + tag_size)
        return 0;
    size_t length = count - nonce_size - tag_size;
    // Leaves room for the terminator, and also turns away a size of 0, so the writes to
    // destination below have at least one byte.
    if (length + 1 > size)
        return 0;
    unsigned char *plain = reinterpret_cast<unsigned char *>(destination);
    // cipher_open decrypts straight into destination before it has compared the tag. The search
    // for a zero byte runs only once the tag matched; such a byte would make the caller's string
    // end early.
    int ok = cipher_open(token_key, sealed, sealed + nonce_size, length, sealed + nonce_size + length, plain) &&
             memchr(plain, '\0', length) == nullptr;
    wipe_secret(sealed, sizeof sealed);
    if (ok) {
        destination[length] = '\0';
    } else {
        // Removes the decrypted bytes of a refused token, which the caller must not see. After the
        // size check above, length is the smaller of the two.
        wipe_secret(destination, length < size ? length : size);
        destination[0] = '\0';
    }
    return ok;
}
