// Tests of the password-file authenticator: the file's rules as a table of
// small fixture files, and the reload rules driven by modification times
// that the test sets itself and by files renamed into place. Hashes come from the system's crypt.
#include <gtest/gtest.h>

#include <crypt.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "common/memory.h"
#include "plugins/passfold/password_file.h"
#include "plugins/passfold/password_text.h"

namespace {

// Hashes password with the system's crypt_r, so the expected values do not come from the crypt
// under test. The result points into the static buffer, so it is copied into the returned string
// before the next call overwrites it. A refused salt records a failure and yields an empty string
// instead of stopping the test.
std::string system_hash(const char *password, const char *salt)
{
    static crypt_data data;
    // crypt_r requires its data cleared before the first use; clearing it on each call also keeps
    // one hash's leftovers out of the next.
    memset(&data, 0, sizeof data);
    const char *result = crypt_r(password, salt, &data);
    // The length of 13 pins the traditional form: password_matches picks its own crypt by that
    // length, and any other would send the check to the hash-check back end.
    EXPECT_TRUE(result != nullptr && strlen(result) == 13) << "system crypt refused " << salt;
    return result != nullptr ? result : "";
}

// Sets the access and modification times. The status change time cannot be chosen this way: the
// system moves it to the present, and same_status compares it too. A failed ASSERT here leaves
// only this helper, so the calling test runs on with the failure recorded.
void set_modification_time(const std::string &path, time_t seconds, long nanoseconds = 0)
{
    struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes content to path and stamps it. Opening with "wb" truncates an existing file in place, so
// it keeps its identity; a test that needs another identity must use another file. The size is
// taken from the string, so NUL bytes inside content are written as well.
void write_file(const std::string &path, const std::string &content, time_t modified)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), file), content.size());
    // The file is closed before it is stamped: closing flushes the buffered bytes, and that write
    // would move the modification time again.
    ASSERT_EQ(fclose(file), 0);
    set_modification_time(path, modified);
}

// The path, table and loaded status are statics of password_file.cpp and outlive a test, so both
// releases are needed to get back to the state before any Init.
void forget_everything()
{
    release_users();
    release_password_file();
}

// Gives each test a new folder and an authenticator without path or table, and undoes both
// afterwards.
class PasswordFile : public testing::Test {
protected:
    void SetUp() override
    {
        forget_everything();
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/passfold_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override
    {
        forget_everything();
        std::string command = "rm -rf '" + folder + "'";
        EXPECT_EQ(system(command.c_str()), 0);
    }
    std::string folder;
};

// Tests step from this fixed second by chosen amounts, so a time difference never depends on
// waiting for the clock.
const time_t some_time = 1700000000;

} // namespace

// Relies on SetUp having released the path: authenticate_user then answers before it looks at any
// file.
TEST_F(PasswordFile, RequestBeforeInitIsRefused)
{
    EXPECT_STREQ(authenticate_user("alice", "secret"), "ERR");
}

// Runs each case on a file of its own from a forgotten state. The first check of a case loads the
// file; the later ones find its status unchanged and use the same table.
TEST_F(PasswordFile, FileRules)
{
    const std::string right = system_hash("right", "ab");
    const std::string other = system_hash("other", "cd");
    // The UTF-8 byte order mark.
    const std::string mark = "\xEF\xBB\xBF";
    // Named so that it outlives the table below: Check keeps bare pointers, and c_str() of a
    // temporary would dangle by the time the checks run.
    const std::string mark_alice = mark + "alice";
    struct Check {
        const char *user, *password, *reply;
    };
    struct Case {
        const char *tag;
        // A string with its own length, since some cases hold NUL bytes. The long lines are
        // counted exactly: "bob:" (4) plus password_line_limit - 4 fillers reaches the limit, so
        // "alice:" starts just past it, where a reader that split the line would find a valid
        // entry. The longest whole line is 6 for "alice:", 13 for the hash, 1 for the colon, and
        // fillers up to the limit.
        std::string content;
        std::vector<Check> checks;
    } cases[] = {
        {"plain entries; unknown user and wrong password refused alike",
         "alice:" + right + "\nbob:" + other + "\n",
         {{"alice", "right", "OK"},
          {"bob", "other", "OK"},
          {"alice", "wrong", "ERR"},
          {"carol", "right", "ERR"},
          {"alice", "", "ERR"},
          {"", "right", "ERR"}}},
        {"a user on two lines: the later line counts",
         "alice:" + other + "\nalice:" + right + "\n",
         {{"alice", "right", "OK"}, {"alice", "other", "ERR"}}},
        {"names differing in letter case are different users",
         "Alice:" + right + "\nalice:" + other + "\n",
         {{"Alice", "right", "OK"}, {"alice", "other", "OK"}, {"Alice", "other", "ERR"}, {"ALICE", "right", "ERR"}}},
        {"colons before the name are skipped", "::alice:" + right + "\n", {{"alice", "right", "OK"}}},
        {"a run of colons is one separator", "alice:::" + right + "\n", {{"alice", "right", "OK"}}},
        {"further fields are ignored", "alice:" + right + ":1001::Alice A:/home/alice\n", {{"alice", "right", "OK"}}},
        {"lines without a hash are ignored and hide no earlier entry",
         "carol:" + right + "\ncarol\ncarol:\n:::\n",
         {{"carol", "right", "OK"}}},
        {"comment, indented and empty lines are ignored",
         "#alice:" + right + "\n alice:" + right + "\n\tbob:" + right + "\n\rdave:" + right + "\n\n\r\ncarol:" + right +
             "\n",
         {{"alice", "right", "ERR"},
          {"#alice", "right", "ERR"},
          {" alice", "right", "ERR"},
          {"bob", "right", "ERR"},
          {"\tbob", "right", "ERR"},
          {"dave", "right", "ERR"},
          {"carol", "right", "OK"}}},
        {"blanks inside a line belong to the fields",
         "al ice:" + right + "\n",
         {{"al ice", "right", "OK"}, {"al", "right", "ERR"}}},
        {"carriage return and line feed end a line",
         "alice:" + right + "\r\nbob:" + other + "\r\n",
         {{"alice", "right", "OK"}, {"bob", "other", "OK"}}},
        {"a blank after the hash is kept and never matches", "alice:" + right + " \n", {{"alice", "right", "ERR"}}},
        {"a 12-character hash never matches", "alice:" + right.substr(0, 12) + "\n", {{"alice", "right", "ERR"}}},
        {"a 14-character hash never matches", "alice:" + right + "x\n", {{"alice", "right", "ERR"}}},
        {"a line over 8191 characters is discarded whole, so its tail defines nobody",
         "bob:" + std::string(password_line_limit - 4, 'x') + "alice:" + right + "\ncarol:" + right + "\n",
         {{"alice", "right", "ERR"}, {"bob", "right", "ERR"}, {"carol", "right", "OK"}}},
        {"a commented line over 8191 characters hides its tail too",
         "#" + std::string(password_line_limit, 'x') + "alice:" + right + "\n",
         {{"alice", "right", "ERR"}}},
        {"a line of 8191 characters is whole",
         "alice:" + right + ":" + std::string(password_line_limit - 6 - 13 - 1, 'x') + "\n",
         {{"alice", "right", "OK"}}},
        {"a byte order mark before the first line is skipped",
         mark + "alice:" + right + "\n",
         {{"alice", "right", "OK"}, {mark_alice.c_str(), "right", "ERR"}}},
        {"a byte order mark elsewhere belongs to the name",
         "bob:" + other + "\n" + mark + "alice:" + right + "\n",
         {{"alice", "right", "ERR"}, {mark_alice.c_str(), "right", "OK"}}},
        {"a NUL byte ends the text of its line",
         std::string("alice\0:", 7) + right + "\nbob:" + other + std::string("\0x", 2) +
             "\ncarol:" + right.substr(0, 5) + std::string("\0", 1) + right.substr(5) + "\n",
         {{"alice", "right", "ERR"}, {"bob", "other", "OK"}, {"carol", "right", "ERR"}}},
        {"only eight password characters count",
         "alice:" + system_hash("longpass", "zz") + "\n",
         {{"alice", "longpass", "OK"}, {"alice", "longpassword", "OK"}, {"alice", "longpas", "ERR"}}},
        {"a last line without a line end", "alice:" + right, {{"alice", "right", "OK"}}},
        {"an empty file", "", {{"alice", "right", "ERR"}}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        forget_everything();
        std::string path = folder + "/passwd" + std::to_string(n++);
        write_file(path, c.content, some_time);
        // Storing the path reads nothing, so the file is first opened by the first check below.
        store_password_file(path.c_str());
        for (const Check &check : c.checks)
            EXPECT_STREQ(authenticate_user(check.user, check.password), check.reply)
                << check.user << " / " << check.password;
    }
}

// Takes one path through a series of changes. Each step starts from the table the step before
// left, so the order matters. Both contents are 20 bytes (6 for the name and colon, 13 of hash, 1
// line end), so size never gives a change away.
TEST_F(PasswordFile, ReloadFollowsTheFilesStatus)
{
    const std::string path = folder + "/passwd";
    const std::string first = "alice:" + system_hash("first", "ab") + "\n";
    const std::string second = "alice:" + system_hash("second", "cd") + "\n";

    write_file(path, first, some_time);
    store_password_file(path.c_str());
    EXPECT_STREQ(authenticate_user("alice", "first"), "OK");

    // Rewritten in place with the same size and its old time put back: the
    // time of its last status change still tells.
    write_file(path, second, some_time);
    EXPECT_STREQ(authenticate_user("alice", "second"), "OK");
    // The old password must fail as well: a reload replaces the table and does not add to it.
    EXPECT_STREQ(authenticate_user("alice", "first"), "ERR");

    // A later time: reloaded.
    write_file(path, first, some_time + 10);
    EXPECT_STREQ(authenticate_user("alice", "first"), "OK");
    EXPECT_STREQ(authenticate_user("alice", "second"), "ERR");

    // An older copy put back: its earlier time differs too.
    write_file(path, second, some_time - 100);
    EXPECT_STREQ(authenticate_user("alice", "second"), "OK");

    // The file disappears: the last table stays in force.
    ASSERT_EQ(unlink(path.c_str()), 0);
    // file_status fails here, so neither the table nor the status remembered from its load is
    // touched.
    EXPECT_STREQ(authenticate_user("alice", "second"), "OK");
    EXPECT_STREQ(authenticate_user("alice", "first"), "ERR");

    // Back again with a new time.
    write_file(path, first, some_time + 20);
    EXPECT_STREQ(authenticate_user("alice", "first"), "OK");
}

// A new file renamed over the old one, with the same size and time (as tar,
// cp -p or rsync -t leave it; every hash of a form has one length), is
// another file: loaded.
TEST_F(PasswordFile, NewFileRenamedOverTheOldWithTheSameSizeAndTimeIsLoaded)
{
    const std::string path = folder + "/passwd";
    const std::string fresh = folder + "/passwd.new";
    const std::string first = "alice:" + system_hash("first", "ab") + "\n";
    const std::string second = "alice:" + system_hash("second", "cd") + "\n";
    // Guards the premise: with unequal sizes the size alone would cause the reload, and the test
    // would prove nothing about identity.
    ASSERT_EQ(first.size(), second.size());

    write_file(path, first, some_time);
    store_password_file(path.c_str());
    EXPECT_STREQ(authenticate_user("alice", "first"), "OK");

    // Written while the old file still exists, so the two cannot share an identity.
    write_file(fresh, second, some_time);
    ASSERT_EQ(rename(fresh.c_str(), path.c_str()), 0);
    EXPECT_STREQ(authenticate_user("alice", "second"), "OK");
    EXPECT_STREQ(authenticate_user("alice", "first"), "ERR");
}

// Contrasts with a missing file, which keeps the last users: a path whose status can be had but
// whose contents cannot be read drops them.
TEST_F(PasswordFile, PathThatExistsButCannotBeReadGivesAnEmptyTable)
{
    // Root opens any regular file whatever its mode, so the unreadable files
    // here are a socket (refused by open) and a folder (refused by read).
    const std::string path = folder + "/passwd";
    const std::string content = "alice:" + system_hash("right", "ab") + "\n";
    struct Case {
        const char *tag;
        void (*make)(const std::string &path);
    } cases[] = {
        {"socket",
         [](const std::string &p) {
             int s = socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_GE(s, 0);
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             // The path must leave room for its terminator, which the copy below includes.
             ASSERT_LT(p.size(), sizeof address.sun_path);
             memcpy(address.sun_path, p.c_str(), p.size() + 1);
             ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
             // Closing the socket leaves its name in the file system, so the path still exists for
             // the request.
             close(s);
         }},
        {"folder", [](const std::string &p) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        forget_everything();
        write_file(path, content, some_time);
        store_password_file(path.c_str());
        EXPECT_STREQ(authenticate_user("alice", "right"), "OK");

        // The name must be free first: bind and mkdir both fail on an existing one.
        ASSERT_EQ(unlink(path.c_str()), 0);
        c.make(path);
        set_modification_time(path, some_time + 1);
        // The refusal shows that a load was tried: had only the status lookup failed, the earlier
        // table would still accept alice.
        EXPECT_STREQ(authenticate_user("alice", "right"), "ERR");

        // Readable again under a new time: loaded again.
        ASSERT_EQ(remove(path.c_str()), 0);
        // The failed load's status was remembered too, so it is the changed status that makes the
        // next request try again.
        write_file(path, content, some_time + 2);
        EXPECT_STREQ(authenticate_user("alice", "right"), "OK");
        ASSERT_EQ(unlink(path.c_str()), 0);
    }
}

// The status of the file at the last load is compared, whichever path the
// last Init gave: another file is another status, even with the same time
// and size, and is loaded.
TEST_F(PasswordFile, SecondInitLoadsAnotherFileOfTheSameTimeAndSize)
{
    const std::string first_path = folder + "/first";
    const std::string second_path = folder + "/second";
    write_file(first_path, "alice:" + system_hash("first", "ab") + "\n", some_time);
    // "alice" and "bobby" have five letters each, so both files are 20 bytes with the same time.
    write_file(second_path, "bobby:" + system_hash("second", "cd") + "\n", some_time);

    store_password_file(first_path.c_str());
    EXPECT_STREQ(authenticate_user("alice", "first"), "OK");

    // Storing a path leaves the table and the remembered status alone; the reload comes from
    // comparing the second file's status with the first's.
    store_password_file(second_path.c_str());
    EXPECT_STREQ(authenticate_user("bobby", "second"), "OK");
    EXPECT_STREQ(authenticate_user("alice", "first"), "ERR");

    // The first file has not changed since it was loaded, but only the last load's status is kept,
    // so returning to it loads it again.
    store_password_file(first_path.c_str());
    EXPECT_STREQ(authenticate_user("alice", "first"), "OK");
    EXPECT_STREQ(authenticate_user("bobby", "second"), "ERR");
}

// Edits within one second: seen when the time differs within the second
// or the size differs.
TEST_F(PasswordFile, ReloadWithinTheSameSecond)
{
    const std::string path = folder + "/passwd";
    write_file(path, "alice:" + system_hash("first", "ab") + "\n", some_time);
    store_password_file(path.c_str());
    EXPECT_STREQ(authenticate_user("alice", "first"), "OK");

    write_file(path, "alice:" + system_hash("second", "cd") + "\n", some_time);
    // write_file stamps a whole second; this moves the time by a quarter of a second and leaves
    // the size at 20 bytes.
    set_modification_time(path, some_time, 250000000);
    EXPECT_STREQ(authenticate_user("alice", "second"), "OK");

    // The extra empty line defines nobody and makes the file 21 bytes instead of 20.
    write_file(path, "alice:" + system_hash("third", "ef") + "\n\n", some_time);
    // Puts back the modification time of the last load, so that this time the size differs and the
    // modification time does not.
    set_modification_time(path, some_time, 250000000);
    EXPECT_STREQ(authenticate_user("alice", "third"), "OK");
    EXPECT_STREQ(authenticate_user("alice", "second"), "ERR");
}

// A time of 0 equals the zeroed status held before any load; authenticate_user therefore goes by
// the missing table, not by the time, to see that nothing was loaded yet.
TEST_F(PasswordFile, FileStampedAtTheEpochStillLoads)
{
    const std::string path = folder + "/passwd";
    write_file(path, "alice:" + system_hash("right", "ab") + "\n", 0);
    store_password_file(path.c_str());
    EXPECT_STREQ(authenticate_user("alice", "right"), "OK");
}
