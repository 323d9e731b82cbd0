// The form of a stored hash and the cost it states: what decides how long
// checking a password against it takes. Platform-neutral, for every check
// back end and for choosing the hash an unknown name is checked against.
#ifndef PLUGINS_PASSFOLD_HASH_FORM_H
#define PLUGINS_PASSFOLD_HASH_FORM_H

#include <cstddef>

struct HashForm {
    // The scheme's tag as the hash starts with it: "$2b$", "$6$", "$y$",
    // "$apr1$", "{SHA}", "_" (BSDi's extended DES); "" for the 13-character
    // traditional form; "?" for a text of no known shape. A "$...$" tag
    // longer than the room is cut.
    char scheme[16];
    // The cost as the scheme states it, "" for a scheme without one:
    // bcrypt's two digits ("10"); sha-crypt's "rounds=" and its count as
    // stated (cut to the room), "rounds=5000" where the hash states none;
    // the parameter field of yescrypt and
    // gost-yescrypt ("j9T"); scrypt's eleven parameter characters; the
    // iteration field of sha1crypt and the four count characters of BSDi's
    // form. "?" when the hash is malformed where its cost should be.
    char cost[32];
};

// Fills form for the hash of length bytes (its text need not end there).
// Two hashes of the same form and cost have equal fields.
void hash_form_of(const char *hash, size_t length, HashForm *form);

// Whether a and b are the same form with the same cost.
int hash_form_same(const HashForm &a, const HashForm &b);

#endif
