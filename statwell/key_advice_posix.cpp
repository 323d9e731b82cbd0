#include "statwell/key_advice.h"

#include <unistd.h>

#include "common/text.h"

const char key_advice_how[] = "run as root";

// Appends word for the POSIX shell: as it is when it holds only
// characters the shell takes literally, else in single quotes.
static void append_word(char *destination, size_t size, const char *word)
{
    int plain = word[0] != '\0';
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(word); *p != '\0'; p++) {
        unsigned char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
              c == '_' || c == '-' || c == ':' || c == '+' || c == ','))
            plain = 0;
    }
    if (plain) {
        append_bounded(destination, size, word);
        return;
    }
    append_bounded(destination, size, "'");
    for (const char *p = word; *p != '\0'; p++) {
        char one[2] = {*p, '\0'};
        append_bounded(destination, size, *p == '\'' ? "'\\''" : one);
    }
    append_bounded(destination, size, "'");
}

// The running program's own file, for the command that names it: statwell
// lies in the web server's CGI folder, not on PATH.
static const char *program_path(void)
{
    static char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "statwell";
    path[length] = '\0';
    return path;
}

void append_key_recipe(char *destination, size_t size, const char *path, const char *user, int replace)
{
    append_word(destination, size, program_path());
    append_bounded(destination, size, replace ? " --make-key --replace --owner " : " --make-key --owner ");
    append_word(destination, size, user);
    append_bounded(destination, size, " ");
    append_word(destination, size, path);
    append_bounded(destination, size, "\n");
}

void append_key_ownership(char *destination, size_t size, const char *path, const char *user)
{
    append_bounded(destination, size, "chown ");
    append_word(destination, size, user);
    append_bounded(destination, size, " ");
    append_word(destination, size, path);
    append_bounded(destination, size, " && chmod 0400 ");
    append_word(destination, size, path);
    append_bounded(destination, size, "\n");
}
