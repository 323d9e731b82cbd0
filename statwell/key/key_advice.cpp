#include "statwell/key/key_advice.h"

#include "common/text.h"

void append_single_quoted(char *destination, size_t size, const char *word, const char *quote_as)
{
    append_bounded(destination, size, "'");
    for (const char *p = word; *p != '\0'; p++) {
        char one[2] = {*p, '\0'};
        append_bounded(destination, size, *p == '\'' ? quote_as : one);
    }
    append_bounded(destination, size, "'");
}

// The program's own --make-key: the folder, the key from the system's
// random source, its owner and mode or access list.
void append_key_recipe(char *destination, size_t size, const char *path, const char *user, int replace)
{
    append_program_command(destination, size);
    append_bounded(destination, size, replace ? " --make-key --replace --owner " : " --make-key --owner ");
    append_shell_word(destination, size, user);
    append_bounded(destination, size, " ");
    append_shell_word(destination, size, path);
    append_bounded(destination, size, "\n");
}
