// The commands an administrator runs to mend the token key, in the form of
// the platform's own shell; the error page quotes them. Each word that
// comes from outside (the program's path, the key's, the account's) is
// quoted for that shell.
#ifndef STATWELL_KEY_ADVICE_H
#define STATWELL_KEY_ADVICE_H

#include <cstddef>

// How the lines below are run, for the page's sentence that quotes them.
extern const char key_advice_how[];

// Appends one command line, ended by a line feed, that runs this program's
// --make-key for a fresh key at path readable by user only: with replace,
// in place of the key there (which ends every session). Cut at size like
// every bounded append.
void append_key_recipe(char *destination, size_t size, const char *path, const char *user, int replace);

// Appends one command line, ended by a line feed, that gives the existing
// key file at path to user alone.
void append_key_ownership(char *destination, size_t size, const char *path, const char *user);

#endif
