// The hash forms passfold computes with its own code, over the digest
// layer, beside the traditional crypt: htpasswd's "$apr1$" (MD5) and
// "{SHA}" (SHA-1), bcrypt's "$2a$", "$2b$" and "$2y$", and sha-crypt's
// "$5$" (SHA-256) and "$6$" (SHA-512), with "rounds=". Not reentrant.
#ifndef PLUGINS_PASSFOLD_PASSWORD_FORMS_H
#define PLUGINS_PASSFOLD_PASSWORD_FORMS_H

#include <cstddef>

// Size of the longest hash of these forms with its terminator.
enum { password_form_size = 128 };

// Whether hash starts with the tag of one of these forms (1) or not (0);
// a hash of such a tag may still be malformed past it.
int password_form_reads(const char *hash);

// Writes the hash of password with setting, a hash of one of these forms
// or its start, to result (size bytes). Returns 0, or -1 for a setting of
// another form or malformed, or a result that does not fit (result is
// then empty).
int password_form_hash(const char *password, const char *setting, char *result, size_t size);

// Whether password matches the stored hash of one of these forms (1); 0
// for a wrong password, a hash of another form or a malformed one.
int password_form_check(const char *password, const char *hash);

#endif
