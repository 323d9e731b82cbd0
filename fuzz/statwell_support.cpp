#include "fuzz/statwell_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/memory.h"
#include "common/text.h"
#include "fuzz/fuzz_check.h"
#include "statwell/key/key_file.h"
#include "statwell/proxy/spool_file.h"

namespace {

std::string key_folder;
std::string key_path;

void remove_fuzz_key(void)
{
    unlink(key_path.c_str());
    for (const char *name : {"/ended", "/ended.lock", "/ended.new"})
        unlink((key_folder + name).c_str());
    rmdir(key_folder.c_str());
}

}  // namespace

void use_fuzz_key(void)
{
    char folder[] = "/tmp/statwell-fuzz-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    key_folder = folder;
    key_path = key_folder + "/token.key";
    atexit(remove_fuzz_key);
    // Made as --make-key makes a key: private, as the reader wants it.
    unsigned char key[32];
    for (int i = 0; i < 32; i++)
        key[i] = static_cast<unsigned char>(i * 11 + 3);
    char error[512];
    FUZZ_CHECK(key_file_make(key_path.c_str(), ".new", key, sizeof key, nullptr, 0, error, sizeof error) ==
               key_file_done);
    setenv("STATWELL_KEY_FILE", key_path.c_str(), 1);
    // The sessions ended, beside the key: none yet.
    setenv("STATWELL_SESSION_FILE", (key_folder + "/ended").c_str(), 1);
}

void release_request(PageRequest *request)
{
    if (request == nullptr)
        return;
    xrelease(request->host);
    xrelease(request->operation);
    xrelease(request->user_name);
    xrelease(request->passwd);
    xrelease(request->auth);
    xrelease(request);
}

std::string text_or_empty(const char *text)
{
    return text ? text : "";
}

// No name is ever looked up from a fuzz target: the page footer asks for
// this machine's full name, and here every lookup fails at once, so the
// footer shows the short name and nothing reaches a resolver.
extern "C" struct hostent *gethostbyname(const char *)
{
    return nullptr;
}

namespace {

FILE *last_spool = nullptr;

}  // namespace

FILE *spool_file_create(char *error, size_t size)
{
    FUZZ_CHECK(last_spool == nullptr);
    int fd = memfd_create("spool", 0);
    last_spool = fd < 0 ? nullptr : fdopen(fd, "w+b");
    if (last_spool == nullptr)
        copy_bounded(error, strerror(errno), size);
    return last_spool;
}

void close_spool(void)
{
    if (last_spool)
        fclose(last_spool);
    last_spool = nullptr;
}
