// Tests of reading and parsing the password file's text: the whole-file
// reader's limit and its refusal of anything but a regular file, and the in-place parser against a plain
// line-by-line reading of the same rules on random texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "common/memory.h"
#include "plugins/passfold/file_contents.h"
#include "plugins/passfold/password_text.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Users;

// The rules read one line at a time, with strings.
Users reference_users(std::string text)
{
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    Users users;
    size_t start = 0;
    while (start < text.size()) {
        size_t feed = text.find('\n', start);
        size_t stop = feed == std::string::npos ? text.size() : feed;
        std::string line = text.substr(start, stop - start);
        start = stop + 1;
        if (line.size() > password_line_limit || line.empty() ||
            std::string("# \t\r").find(line[0]) != std::string::npos)
            continue;
        line = line.substr(0, line.find('\0'));
        std::vector<std::string> fields;
        std::string field;
        for (char c : line + ":") {
            if (c == ':' || c == '\r') {
                if (!field.empty())
                    fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        if (fields.size() >= 2)
            users.push_back({fields[0], fields[1]});
    }
    return users;
}

void ignore_hash(const char *, size_t, void *) {}

Users parsed_users(const std::string &text)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('x');
    PasswordText found;
    parse_password_text(buffer.data(), text.size(), &found, ignore_hash, nullptr);
    Users users;
    const char *p = buffer.data();
    for (uint32_t i = 0; i < found.users; i++) {
        std::string name = p;
        p += name.size() + 1;
        std::string hash = p;
        p += hash.size() + 1;
        users.push_back({name, hash});
    }
    EXPECT_EQ(static_cast<size_t>(p - buffer.data()), found.packed_bytes);
    return users;
}

} // namespace

TEST(PasswordText, AgreesWithALineByLineReadingOnRandomTexts)
{
    // Few distinct bytes, so separators, comments, blanks and NULs meet
    // often; now and then a line near the length limit.
    const char alphabet[] = {'a', 'b', ':', ':', '\n', '\n', '\r', '#', ' ', '\t', '\0', '\xEF', '\xBB', '\xBF'};
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1), length(0, 60), longish(0, 20);
    for (int n = 0; n < 3000; n++) {
        std::string text = n % 5 == 0 ? "\xEF\xBB\xBF" : "";
        for (int i = length(random); i > 0; i--)
            text += alphabet[pick(random)];
        if (longish(random) == 0)
            text += "\nname:" + std::string(password_line_limit - 5 + longish(random) % 3, 'h') + "\n";
        ASSERT_EQ(parsed_users(text), reference_users(text)) << "text " << n << ": " << testing::PrintToString(text);
    }
}

TEST(FileContents, ReadsARegularFileWholeUpToTheLimit)
{
    char pattern[] = "/tmp/passfold_contents.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string path = std::string(pattern) + "/file";
    std::string content;
    for (int i = 0; i < 5000; i++)
        content += "line " + std::to_string(i) + "\n";
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fwrite(content.data(), 1, content.size(), file), content.size());
    ASSERT_EQ(fclose(file), 0);

    struct Case {
        const char *tag;
        uint64_t limit;
        bool read;
    } cases[] = {
        {"well under the limit", 1 << 20, true},
        {"one byte under the limit", content.size() + 1, true},
        {"at the limit", content.size(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        size_t length = 1;
        char *text = reinterpret_cast<char *>(1);
        errno = 0;
        FileContentsOutcome outcome = read_file_contents(path.c_str(), c.limit, &text, &length);
        if (!c.read) {
            EXPECT_EQ(outcome, contents_failed);
            EXPECT_EQ(errno, EFBIG);
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(length, 0u);
            continue;
        }
        ASSERT_EQ(outcome, contents_read);
        EXPECT_EQ(std::string(text, length), content);
        text[length] = '\0';  // the spare byte is there to write
        xrelease(text);
    }
    size_t length = 0;
    char *text = nullptr;
    EXPECT_EQ(read_file_contents((path + "-absent").c_str(), 1 << 20, &text, &length), contents_failed);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(remove(path.c_str()), 0);
    EXPECT_EQ(remove(pattern), 0);
}

// A FIFO without a writer must not hold the request, nor a device that
// never ends (/dev/zero) fill memory, nor a folder be read: each is
// refused unread, at once.
TEST(FileContents, RefusesAnythingButARegularFileWithoutWaiting)
{
    char pattern[] = "/tmp/passfold_contents.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    std::string fifo = std::string(pattern) + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string &path : {fifo, std::string("/dev/zero"), std::string("/dev/null"), std::string(pattern)}) {
        SCOPED_TRACE(path);
        size_t length = 1;
        char *text = reinterpret_cast<char *>(1);
        EXPECT_EQ(read_file_contents(path.c_str(), 1ull << 30, &text, &length), contents_not_regular);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0u);
    }
    EXPECT_EQ(remove(fifo.c_str()), 0);
    EXPECT_EQ(remove(pattern), 0);
}
