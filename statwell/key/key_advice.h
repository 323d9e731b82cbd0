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

// Appends one command line, ended by a line feed, that lets no one but
// root (the system and Administrators on Windows) write the key's folder,
// the folder where it really is when the path passes through links; user
// keeps the read access it needs.
void append_folder_protection(char *destination, size_t size, const char *folder, const char *user);

// The platform's part (key_advice_posix, key_advice_win32): appends word
// quoted for the shell, so that it reaches the command as it is.
void append_shell_word(char *destination, size_t size, const char *word);

// Appends what runs this very program in that shell, by its full path:
// statwell lies in the web server's CGI folder, not on PATH.
void append_program_command(char *destination, size_t size);

// Appends word in single quotes, each single quote in it written as
// quote_as: the quoting both shells share.
void append_single_quoted(char *destination, size_t size, const char *word, const char *quote_as);

#endif
