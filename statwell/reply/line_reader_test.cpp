// The spool's line reader: the same lines as fgets into 4096 bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/test_platform.h"
#include "statwell/reply/line_reader.h"
#include "statwell/tests/test_support.h"

namespace {

// The same file's lines as a caller of line_reader_view finds them (up to
// the first line feed), with a limit of 4096 through a reader's buffer of
// buffer_size bytes. Between calls the bytes handed out stay as they were
// in the file.
std::vector<std::string> lines_in_place(const std::string &content, size_t buffer_size, bool mixed = false)
{
    FILE *file = scratch_file();
    EXPECT_NE(file, nullptr);
    fwrite(content.data(), 1, content.size(), file);
    rewind(file);
    std::vector<char> buffer(buffer_size);
    LineReader reader;
    line_reader_start(&reader, file, buffer.data(), buffer.size());
    std::vector<std::string> lines;
    const char *line;
    size_t length = 0;
    char copy[4096];
    for (;;) {
        // Mixed: every other line copied out, as a header block is read
        // before its body is viewed.
        if (mixed && lines.size() % 2 == 0) {
            if ((length = line_reader_next(&reader, copy, sizeof copy)) == 0)
                break;
            lines.emplace_back(copy, length);
            continue;
        }
        if ((line = line_reader_view(&reader, 4096, &length)) == nullptr)
            break;
        EXPECT_EQ(line[length], '\0') << "terminated in place";
        EXPECT_LE(length, 4095u);
        const char *line_feed = static_cast<const char *>(memchr(line, '\n', length));
        if (line_feed)
            length = static_cast<size_t>(line_feed - line) + 1;
        line_reader_skip(&reader, length);
        lines.emplace_back(line, length);
    }
    EXPECT_EQ(line_reader_view(&reader, 4096, &length), nullptr) << "the end stays the end";
    fclose(file);
    return lines;
}

// The lines of content as the reader gives them through a buffer of
// buffer_size bytes, each as its returned length of bytes.
std::vector<std::string> reader_lines(const std::string &content, size_t buffer_size)
{
    FILE *file = scratch_file();
    EXPECT_NE(file, nullptr);
    fwrite(content.data(), 1, content.size(), file);
    rewind(file);
    std::vector<char> buffer(buffer_size);
    LineReader reader;
    line_reader_start(&reader, file, buffer.data(), buffer.size());
    std::vector<std::string> lines;
    char line[4096];
    size_t length;
    while ((length = line_reader_next(&reader, line, sizeof line)) != 0) {
        EXPECT_EQ(line[length], '\0');
        lines.emplace_back(line, length);
    }
    EXPECT_EQ(line_reader_next(&reader, line, sizeof line), 0u) << "the end stays the end";
    fclose(file);
    return lines;
}

}  // namespace

TEST(LineReader, SameLinesAsFgets)
{
    const std::string a4094(4094, 'a');
    const std::string b4095(4095, 'b');
    std::string many_lines;
    std::vector<std::string> many_lines_expected;
    for (size_t n = 0; n < 300; n++) {
        std::string line = std::string(n * 37 % 5000, static_cast<char>('a' + n % 26)) + "\n";
        many_lines += line;
        for (size_t at = 0; at < line.size(); at += 4095)
            many_lines_expected.push_back(line.substr(at, 4095));
    }
    struct Case {
        const char *tag;
        std::string content;
        std::vector<std::string> expected;
    } cases[] = {
        {"empty file", "", {}},
        {"lines kept with their line feeds", "one\n\ntwo\r\n", {"one\n", "\n", "two\r\n"}},
        {"last line without a line feed", "one\ntwo", {"one\n", "two"}},
        {"4094 characters and the line feed fit", a4094 + "\nz\n", {a4094 + "\n", "z\n"}},
        {"4095 characters: the line feed comes alone", b4095 + "\nz", {b4095, "\n", "z"}},
        {"a longer line in pieces of 4095", b4095 + b4095 + "cc\n", {b4095, b4095, "cc\n"}},
        {"a NUL byte is a byte of the line", std::string("a\0b\nc\n", 6), {std::string("a\0b\n", 4), "c\n"}},
        {"many lines of every length across the buffer", many_lines, many_lines_expected},
    };
    for (const Case &c : cases) {
        // Buffers just above the limit make lines cross the buffer's end.
        for (size_t buffer_size : {4097, 4099, 6000, 65536}) {
            SCOPED_TRACE(std::string(c.tag) + ", buffer of " + std::to_string(buffer_size));
            EXPECT_EQ(reader_lines(c.content, buffer_size), c.expected);
            EXPECT_EQ(lines_in_place(c.content, buffer_size), c.expected);
            EXPECT_EQ(lines_in_place(c.content, buffer_size, true), c.expected);
        }
        // What fgets makes of the same file, as far as a C string shows it.
        FILE *file = scratch_file();
        fwrite(c.content.data(), 1, c.content.size(), file);
        rewind(file);
        char line[4096];
        size_t index = 0;
        while (fgets(line, sizeof line, file) != nullptr) {
            ASSERT_LT(index, c.expected.size()) << c.tag;
            EXPECT_STREQ(line, c.expected[index].c_str()) << c.tag;
            index++;
        }
        EXPECT_EQ(index, c.expected.size()) << c.tag;
        fclose(file);
    }
}

// Held bytes give the same lines as the file of those bytes, and are left
// as they were after line_reader_give_back; a limit ends the file there,
// across the buffer's refills too.
TEST(LineReader, HeldBytesAndALimitEndTheInputWhereTheySay)
{
    std::string content;
    for (int i = 0; i < 3000; i++)
        content += "line " + std::to_string(i) + (i % 7 ? "\tcell\n" : "\n");
    content += std::string(5000, 'w');  // a long last line without its end
    ASSERT_GT(content.size(), 20000u);
    for (size_t limit : {size_t{0}, size_t{1}, size_t{17}, size_t{8192}, size_t{20000}, content.size(),
                         content.size() + 5}) {
        SCOPED_TRACE(limit);
        std::string kept = content.substr(0, limit);
        std::vector<std::string> expected = reader_lines(kept, 32768);
        FILE *file = scratch_file();
        ASSERT_NE(file, nullptr);
        fwrite(content.data(), 1, content.size(), file);
        rewind(file);
        std::vector<char> buffer(8192);
        LineReader reader;
        line_reader_start(&reader, file, buffer.data(), buffer.size());
        line_reader_limit(&reader, limit);
        std::vector<std::string> limited;
        char line[4096];
        for (size_t length; (length = line_reader_next(&reader, line, sizeof line)) != 0;)
            limited.emplace_back(line, length);
        fclose(file);
        EXPECT_EQ(limited, expected);
    }
    std::string small = content.substr(0, 3000);
    std::vector<char> held(small.begin(), small.end());
    held.resize(small.size() + 4096 + 1);
    LineReader reader;
    line_reader_start_held(&reader, held.data(), held.size(), small.size());
    size_t length = 0;
    ASSERT_NE(line_reader_view(&reader, 4096, &length), nullptr);
    line_reader_give_back(&reader);
    EXPECT_EQ(std::string(held.data(), small.size()), small) << "the buffer as it was";
    line_reader_start_held(&reader, held.data(), held.size(), small.size());
    std::vector<std::string> lines;
    char line[4096];
    while ((length = line_reader_next(&reader, line, sizeof line)) != 0)
        lines.emplace_back(line, length);
    EXPECT_EQ(lines, reader_lines(small, 32768));
}

// A read that fails is told apart from the file's end: the reader stops,
// and says that the end came early.
TEST(LineReader, AFailedReadIsNoEnd)
{
    char buffer[8192];
    FILE *whole = scratch_file();
    ASSERT_NE(whole, nullptr);
    fputs("one\ntwo\n", whole);
    rewind(whole);
    LineReader reader;
    line_reader_start(&reader, whole, buffer, sizeof buffer);
    char line[64];
    while (line_reader_next(&reader, line, sizeof line) > 0) {
    }
    EXPECT_FALSE(line_reader_failed(&reader));
    fclose(whole);

    // A stream whose descriptor is open for writing only: every read fails.
    std::string path = testing::TempDir() + "line_reader_write_only";
    FILE *write_only = test_unreadable_stream(path);
    ASSERT_NE(write_only, nullptr);
    line_reader_start(&reader, write_only, buffer, sizeof buffer);
    EXPECT_EQ(line_reader_next(&reader, line, sizeof line), 0u);
    EXPECT_TRUE(line_reader_failed(&reader));
    fclose(write_only);
    remove(path.c_str());
}
