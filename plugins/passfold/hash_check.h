// Checking a password against a stored hash of a form other than the
// 13-character traditional crypt, which passfold checks itself. One back
// end per build: a library made for such files where the platform has one
// (hash_check_apr.cpp, on APR-util), or passfold's own code for the forms
// of htpasswd, bcrypt and sha-crypt (hash_check_password_forms.cpp, on
// password_forms.h).
#ifndef PLUGINS_PASSFOLD_HASH_CHECK_H
#define PLUGINS_PASSFOLD_HASH_CHECK_H

// Returns 1 when password matches hash, 0 otherwise (also for a hash of a
// form the back end does not read, or a malformed one).
int hash_check(const char *password, const char *hash);

// Returns 1 when hash has a form the back end reads, so that a check can
// succeed at all; used only to tell the administrator about lines that can
// never match.
int hash_check_reads(const char *hash);

#endif
