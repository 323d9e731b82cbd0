// The password file through Init and Authenticate: the users that the
// file's rules define are exactly the ones accepted, each with the hash of
// its last line. The input is the file; each "@@" in it stands for the
// hash of the password "secret" that libxcrypt makes, so that the fuzzer
// can write lines that must be accepted. Whether a hash takes "secret" is
// libxcrypt's answer for the 13-character traditional form, and APR-util's
// for every other form where the build reads them.
#include <crypt.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

#if FUZZ_HASH_CHECK_APR
#include <apr_md5.h>
#endif

#include "fuzz/crypt_salt.h"
#include "fuzz/fuzz_check.h"
#include "plugins/plugin_api.h"
#include "tools/plugin_loader/kept_reply.h"

// The longest line text, not counting its line feed; a longer line is
// discarded whole.
enum { line_limit = 8191 };

namespace {

std::string folder;
std::string path;
std::string secret_hash;
long long stamp = 1000000000;

void remove_file(void)
{
    unlink(path.c_str());
    rmdir(folder.c_str());
}

// Whether c ends a field of a password line (name, hash) as passfold reads it.
bool is_password_field_separator(char c)
{
    return c == ':' || c == '\n' || c == '\r';
}

// The users of a file by its rules (a byte order mark at the start
// skipped, an overlong line discarded, a line's text ending at a NUL byte),
// each with the hash of its last line.
std::map<std::string, std::string> model_users(const std::string &file)
{
    std::map<std::string, std::string> users;
    size_t at = file.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < file.size()) {
        size_t end = file.find('\n', at);
        size_t text_end = end == std::string::npos ? file.size() : end;
        size_t next = end == std::string::npos ? file.size() : end + 1;
        std::string line = file.substr(at, text_end - at);
        at = next;
        if (line.size() > line_limit)
            continue;
        line = line.c_str();
        if (line.empty() || strchr("# \t\n\r", line[0]))
            continue;
        std::string fields[2];
        size_t i = 0;
        for (std::string &field : fields) {
            while (i < line.size() && is_password_field_separator(line[i]))
                i++;
            while (i < line.size() && !is_password_field_separator(line[i]))
                field.push_back(line[i++]);
        }
        if (!fields[0].empty() && !fields[1].empty())
            users[fields[0]] = fields[1];
    }
    return users;
}

// Whether hash is a hash of "secret".
bool takes_secret(const std::string &hash)
{
    if (hash.size() == 13) {
        char salt[3] = {crypt_salt_character(hash[0]), crypt_salt_character(hash[1]), '\0'};
        struct crypt_data scratch = {};
        const char *made = crypt_r("secret", salt, &scratch);
        FUZZ_CHECK(made != nullptr && strlen(made) == 13);
        return hash.compare(2, 11, made + 2) == 0;
    }
#if FUZZ_HASH_CHECK_APR
    return apr_password_validate("secret", hash.c_str()) == APR_SUCCESS;
#else
    return false;
#endif
}

bool accepted(const std::string &user, const char *password)
{
    KeptReply kept;
    FUZZ_CHECK(Authenticate(user.c_str(), password, &kept, keep_reply) == 0);
    FUZZ_CHECK(kept.calls == 1);
    FUZZ_CHECK(kept.text == plugin_reply_ok || kept.text == plugin_reply_err);
    return kept.text == plugin_reply_ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    char made[] = "/tmp/passfold-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(made) != nullptr);
    folder = made;
    path = folder + "/passwd";
    atexit(remove_file);
    struct crypt_data data = {};
    const char *hash = crypt_r("secret", "ab", &data);
    FUZZ_CHECK(hash != nullptr && strlen(hash) == 13);
    secret_hash = hash;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 20000)
        return 0;
    std::string file(reinterpret_cast<const char *>(data), size);
    for (size_t at = file.find("@@"); at != std::string::npos; at = file.find("@@", at + secret_hash.size()))
        file.replace(at, 2, secret_hash);
    FILE *out = fopen(path.c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(fwrite(file.data(), 1, file.size(), out) == file.size());
    fclose(out);
    // A time of its own for every file, so every run loads its file.
    struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
    stamp++;
    FUZZ_CHECK(utimensat(AT_FDCWD, path.c_str(), times, 0) == 0);
    FUZZ_CHECK(Init(path.c_str()) == 0);

    std::map<std::string, std::string> users = model_users(file);
    for (const auto &user : users) {
        bool takes = takes_secret(user.second);
        FUZZ_CHECK(accepted(user.first, "secret") == takes);
        if (takes)
            FUZZ_CHECK(!accepted(user.first, "secreT"));
    }
    // Any other piece of the file names no user.
    std::set<std::string> others;
    std::string piece;
    for (char c : file + "\n") {
        if (c == '\0' || is_password_field_separator(c) || c == '#' || c == ' ' || c == '\t') {
            if (!piece.empty() && users.count(piece) == 0 && others.size() < 200)
                others.insert(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    for (const std::string &other : others)
        FUZZ_CHECK(!accepted(other, "secret"));
    return 0;
}
