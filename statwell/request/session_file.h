// The file of ended sessions on disk: read whole by every run that checks
// a token, replaced whole by a Log out. A replacement is written beside
// the file (PATH.new) and renamed over it, so a reader sees the old file
// or the new one, never half of either; writers take turns under a lock
// on PATH.lock, which is never renamed. One back end per platform
// (flock, LockFileEx).
#ifndef STATWELL_SESSION_FILE_H
#define STATWELL_SESSION_FILE_H

#include <cstddef>

enum SessionFileRead { session_file_read_done = 0, session_file_absent, session_file_unreadable };

// Reads the whole file into a terminated buffer from xmalloc (*bytes, its
// length in *count). session_file_absent when neither the file nor its
// folder exists; session_file_unreadable for any other failure, with the
// system's reason in error (size bytes). *bytes is null unless done.
SessionFileRead session_file_read(const char *path, char **bytes, size_t *count, char *error, size_t size);

// The writers' lock: taken by session_file_lock, given back by
// session_file_unlock (or by the process's end).
struct SessionLock {
    long long handle;  // a descriptor or a HANDLE; -1 when not held
};

// Waits for the writers' lock, creating PATH.lock when missing. Returns 0,
// or -1 with the system's reason in error (size bytes).
int session_file_lock(const char *path, SessionLock *lock, char *error, size_t size);
void session_file_unlock(SessionLock *lock);

// Puts count bytes in place of the file's content, whole or not at all
// (written to PATH.new, flushed to disk, renamed over PATH). Returns 0, or
// -1 with the system's reason in error (size bytes). Only under the lock.
int session_file_replace(const char *path, const char *bytes, size_t count, char *error, size_t size);

#endif
