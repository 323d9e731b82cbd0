// statwell --make-key [--owner USER] [--replace] [PATH]: makes the token
// key, 32 bytes from the system's random source, in a file readable by one
// account only (see key_file.h); PATH defaults to the key file the CGI
// reads (STATWELL_KEY_FILE, else the built-in path). USER is an account
// name, or a numeric uid on POSIX and a SID string (S-1-...) on Windows.
#ifndef STATWELL_MAKE_KEY_H
#define STATWELL_MAKE_KEY_H

// The exit statuses of the command; each failure writes one line to
// standard error.
enum {
    make_key_done = 0,
    make_key_exists = 1,         // PATH exists, and --replace was not given
    make_key_usage = 2,          // the command line is not the one above
    make_key_no_permission = 3,  // the system refused (folder, owner, file)
    make_key_no_user = 4,        // --owner names no account
    make_key_failed = 5,         // any other failure, with the system's text
    make_key_unsafe = 6          // others may write the folder, or changed the key as it was made
};

// Runs the command for argv[1] == "--make-key" (argc > 1) and returns its
// exit status. Without --replace an existing file is never touched. With
// it, the new key is written beside the old one (PATH.new- and random
// digits, from inside the folder) and renamed over it, so every token in
// circulation stops opening at once; without --owner it is for the account
// the old one was for.
int make_key_command(int argc, char **argv);

#endif
