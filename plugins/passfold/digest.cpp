// What every digest back end shares: the size of each kind's result.
#include "plugins/passfold/digest.h"

size_t digest_size(DigestKind kind)
{
    switch (kind) {
    case digest_md5:
        return 16;
    case digest_sha1:
        return 20;
    case digest_sha256:
        return 32;
    case digest_sha512:
        break;
    }
    return 64;
}
