/*
 * Builds the text of command lines for a POSIX shell; nothing here runs them. Each function
 * appends its pieces in order to one bounded destination: fixed parts go in as they are, while
 * paths and account names pass through append_shell_word, which leaves a harmless word bare and
 * has any other one quoted.
 */
#include "statwell/key/key_advice.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "common/text.h"

const char key_advice_how[] = "run as root";

// As it is when it holds only characters the shell takes literally, else
// in single quotes.
void append_shell_word(char *destination, size_t size, const char *word)
{
    // An empty word counts as not plain, so it comes out as '' and stays an argument instead of
    // vanishing from the command.
    int plain = word[0] != '\0';
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(word); *p != '\0'; p++) {
        unsigned char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
              c == '_' || c == '-' || c == ':' || c == '+' || c == ','))
            plain = 0;
    }
    // Quoted, it's becomes 'it'\''s': the string closes, an escaped quote follows, and a new
    // string opens.
    if (plain)
        append_bounded(destination, size, word);
    else
        append_single_quoted(destination, size, word, "'\\''");
}

void append_program_command(char *destination, size_t size)
{
    char path[4096];
    // readlink writes no terminating zero, hence the byte held back.
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        append_bounded(destination, size, "statwell");
        return;
    }
    path[length] = '\0';
    append_shell_word(destination, size, path);
}

void append_key_ownership(char *destination, size_t size, const char *path, const char *user)
{
    append_bounded(destination, size, "chown ");
    append_shell_word(destination, size, user);
    append_bounded(destination, size, " ");
    append_shell_word(destination, size, path);
    append_bounded(destination, size, " && chmod 0400 ");
    append_shell_word(destination, size, path);
    append_bounded(destination, size, "\n");
}

// The folder by its real path: chown and chmod follow a link, and the
// command must name what it changes.
void append_folder_protection(char *destination, size_t size, const char *folder, const char *)
{
    char real[PATH_MAX];
    // A folder that cannot be resolved, such as a missing one, is named as given.
    const char *named = realpath(folder, real) != nullptr ? real : folder;
    append_bounded(destination, size, "chown root ");
    append_shell_word(destination, size, named);
    append_bounded(destination, size, " && chmod go-w ");
    append_shell_word(destination, size, named);
    append_bounded(destination, size, "\n");
}
