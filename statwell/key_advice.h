// The commands an administrator runs to mend the token key, in the form of
// the platform's own shell; the error page quotes them.
#ifndef STATWELL_KEY_ADVICE_H
#define STATWELL_KEY_ADVICE_H

#include <cstddef>

// How the lines below are run, for the page's sentence that quotes them.
extern const char key_advice_how[];

// Appends one command line, ended by a line feed, that makes a fresh key of
// 32 random bytes at path readable by user only; with make_folder the
// key's folder is made first. Cut at size like every bounded append.
void append_key_recipe(char *destination, size_t size, const char *path, const char *user, int make_folder);

// Appends one command line, ended by a line feed, that gives the existing
// key file at path to user alone.
void append_key_ownership(char *destination, size_t size, const char *path, const char *user);

#endif
