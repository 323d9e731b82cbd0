// Each round's input is put together in one block and added at once.
#include "plugins/passfold/crypt_rounds.h"

#include <cstring>

#include "common/memory.h"
#include "common/wipe_secret.h"

// Hashes one block per round, built from the previous digest, the password and the salt, and
// writes the result back to last, so the rounds cannot be reordered or skipped. The digest must
// come in started and empty, and digest_finish leaves it so for the next round. The block holds
// the password, so it is wiped before its release.
void crypt_rounds(Digest *digest, uint32_t rounds, unsigned char *last, const void *password, size_t password_length,
                  const void *salt, size_t salt_length)
{
    size_t last_size = digest_size(digest->kind);
    // The longest round sets the size: round 1 takes password, salt, password and last, while
    // round 0 takes only last and password.
    size_t capacity = last_size + 2 * password_length + salt_length;
    unsigned char *block = static_cast<unsigned char *>(xmalloc(capacity));
    for (uint32_t round = 0; round < rounds; round++) {
        size_t used = 0;
        const void *first = round & 1 ? password : last;
        size_t first_length = round & 1 ? password_length : last_size;
        memcpy(block, first, first_length);
        used += first_length;
        if (round % 3) {
            memcpy(block + used, salt, salt_length);
            used += salt_length;
        }
        if (round % 7) {
            memcpy(block + used, password, password_length);
            used += password_length;
        }
        const void *final_piece = round & 1 ? last : password;
        size_t final_length = round & 1 ? last_size : password_length;
        memcpy(block + used, final_piece, final_length);
        used += final_length;
        digest_add(digest, block, used);
        digest_finish(digest, last);
    }
    wipe_secret(block, capacity);
    xrelease(block);
}
