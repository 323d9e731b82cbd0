// The password-file authenticator's state and checks: the path given by
// Init, the table of users built from the file at the first request that
// finds it, and the reload whenever the file's modification time differs
// from the one seen at the last load. Not reentrant: calls must not overlap.
#ifndef PLUGINS_PASSFOLD_PASSWORD_FILE_H
#define PLUGINS_PASSFOLD_PASSWORD_FILE_H

#include <cstdint>

#include "plugins/passfold/user_table.h"

// Buckets of every table built from the file.
#define PASSWORD_TABLE_BUCKETS 7921
// Line buffer of the file reader: a longer line is read in pieces of 8191
// characters, each taken as a line of its own.
#define PASSWORD_LINE_SIZE 8192

// Process-wide state: the path of the last Init (null before any), the table
// of the last load (null before any) and the file's time at that load.
extern char *password_file;
extern UserTable *users;
extern int64_t last_modified;

// Replaces the stored path by a copy of path; reads nothing.
void store_password_file(const char *path);
// Releases the stored path.
void release_password_file(void);
// Releases the table of users and forgets the time of the last load, so the
// next request loads the file afresh.
void release_users(void);
// Replaces users by a new table built from the file at path; a file that
// cannot be opened gives an empty table.
void load_password_file(const char *path);
// Releases an entry and its two texts.
void release_user_entry(UserEntry *entry);
// Reloads the file if its time changed, then checks the password of user
// against the stored hash. Returns the reply, "OK" or "ERR" (also before
// any path was stored, and for a null user or password).
const char *authenticate_user(const char *user, const char *password);

#endif
