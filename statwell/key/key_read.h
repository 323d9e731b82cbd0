// The platform's part of reading the token key: the file is opened without
// following a link and without waiting (a FIFO never holds a run), and it
// is used only when it is a regular file that no one but its owner, root
// or the system, and the running account, can change or read. One back end
// per platform (_posix, _win32).
#ifndef STATWELL_KEY_READ_H
#define STATWELL_KEY_READ_H

#include <cstddef>

// Why the key was not read. Every outcome but key_read_done leaves a short
// text in detail: the system's error text, or what is wrong ("a FIFO",
// "mode 0644 lets other accounts read it").
enum KeyReadResult {
    key_read_done = 0,
    key_read_missing,        // nothing at the path, or a folder of it missing
    key_read_no_permission,  // the system refused the running account the file
    key_read_folder_closed,  // the system refused the running account the folder
    key_read_link,           // the path is a symbolic link (or reparse point)
    key_read_not_regular,    // a FIFO, a device, a socket: no key file
    key_read_unprotected,    // others may read or write it, or it is theirs
    key_read_folder_open,    // others may write the folder that holds it
    key_read_failed          // any other failure
};

// Reads at most size bytes of the key file at path into bytes and stores
// how many at count (0 on failure, when bytes holds nothing to use).
KeyReadResult key_read(const char *path, unsigned char *bytes, size_t size, size_t *count, char *detail,
                       size_t detail_size);

#endif
