// Report lines as text and tables: a report goes in, its HTML comes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statwell/page_output.h"
#include "statwell/render_report.h"
#include "statwell/tests/test_support.h"

// The output of a whole report, line by line, from a closed table.
static std::string report(const std::vector<std::string> &lines)
{
    render_report_start();
    return captured_output([&] {
        for (const std::string &line : lines)
            render_report_line(line.c_str());
    });
}

static const std::string open_table = "</pre><table border=1 cellpadding=2 cellspacing=1>\n";
static const std::string close_table = "</table>\n<pre>";

TEST(RenderReport, TableRules)
{
    struct Case {
        const char *tag;
        std::vector<std::string> lines;
        std::string expected;
    } cases[] = {
        {"text, then a first row of a and b",
         {"Connections:\n", "a\tb\n"},
         "Connections:\n" + open_table + "<tr>" + "<th colspan=1 align=\"center\">a</th>" +
             "<th colspan=1 align=\"center\">b</th>" + "</tr>\n"},
        {"first row with a colon is data",
         {"name:\t12.5\n"},
         open_table + "<tr>" + "<td colspan=1 align=\"left\">name:</td>" + "<td colspan=1 align=\"right\">12.5</td>" +
             "</tr>\n"},
        {"numeric first row is data, numeric alignment",
         {"12.5\t-3\t10/20\t+4 \n"},
         open_table + "<tr>" + "<td colspan=1 align=\"right\">12.5</td>" + "<td colspan=1 align=\"right\">-3</td>" +
             "<td colspan=1 align=\"right\">10/20</td>" + "<td colspan=1 align=\"right\">+4</td>" + "</tr>\n"},
        {"header chain through two adjacent tabs",
         {"a\t\tb\n", "c\td\n", "e\tf\n"},
         open_table + "<tr>" + "<th colspan=2 align=\"center\">a</th>" + "<th colspan=1 align=\"center\">b</th>" +
             "</tr>\n" + "<tr>" + "<th colspan=1 align=\"center\">c</th>" + "<th colspan=1 align=\"center\">d</th>" +
             "</tr>\n" + "<tr>" + "<td colspan=1 align=\"left\">e</td>" + "<td colspan=1 align=\"left\">f</td>" +
             "</tr>\n"},
        {"a row after a data row is never a header",
         {"x:\t1\n", "a\t\tb\n", "c\td\n"},
         open_table + "<tr>" + "<td colspan=1 align=\"left\">x:</td>" + "<td colspan=1 align=\"right\">1</td>" +
             "</tr>\n" + "<tr>" + "<td colspan=2 align=\"left\">a</td>" + "<td colspan=1 align=\"left\">b</td>" +
             "</tr>\n" + "<tr>" + "<td colspan=1 align=\"left\">c</td>" + "<td colspan=1 align=\"left\">d</td>" +
             "</tr>\n"},
        {"header cells centred even when numeric",
         {"Name\t12\n"},
         open_table + "<tr>" + "<th colspan=1 align=\"center\">Name</th>" + "<th colspan=1 align=\"center\">12</th>" +
             "</tr>\n"},
        {"trailing tab adds nothing, a trailing run widens",
         {"n:\ta\tb\t\n", "n:\ta\t\t\n"},
         open_table + "<tr>" + "<td colspan=1 align=\"left\">n:</td>" + "<td colspan=1 align=\"left\">a</td>" +
             "<td colspan=1 align=\"left\">b</td>" + "</tr>\n" + "<tr>" + "<td colspan=1 align=\"left\">n:</td>" +
             "<td colspan=2 align=\"left\">a</td>" + "</tr>\n"},
        {"a column of blanks is an empty right-aligned data cell",
         {"x:\t1\n", "a\t \tb\n"},
         open_table + "<tr>" + "<td colspan=1 align=\"left\">x:</td>" + "<td colspan=1 align=\"right\">1</td>" +
             "</tr>\n" + "<tr>" + "<td colspan=1 align=\"left\">a</td>" + "<td colspan=1 align=\"right\"></td>" +
             "<td colspan=1 align=\"left\">b</td>" + "</tr>\n"},
        {"CRLF line never numeric, cells lose the CR",
         {"1\t2\r\n"},
         open_table + "<tr>" + "<th colspan=1 align=\"center\">1</th>" + "<th colspan=1 align=\"center\">2</th>" +
             "</tr>\n"},
        {"text between tables closes and reopens",
         {"a\tb\n", "between\n", "\tindented\ttext\n", "c\td\n"},
         open_table + "<tr>" + "<th colspan=1 align=\"center\">a</th>" + "<th colspan=1 align=\"center\">b</th>" +
             "</tr>\n" + close_table + "between\n" + "\tindented\ttext\n" + open_table + "<tr>" +
             "<th colspan=1 align=\"center\">c</th>" + "<th colspan=1 align=\"center\">d</th>" + "</tr>\n"},
        {"hostile cells and text escaped",
         {"<script>'x'</script>\n", "<b>\t\"&\"\n"},
         "&lt;script&gt;&#39;x&#39;&lt;/script&gt;\n" + open_table + "<tr>" +
             "<th colspan=1 align=\"center\">&lt;b&gt;</th>" + "<th colspan=1 align=\"center\">&quot;&amp;&quot;</th>" +
             "</tr>\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(report(c.lines), c.expected);
    }
}

TEST(RenderReport, OverlongOutputIsCutBetweenWholeEntities)
{
    std::string line = "k:";
    for (int i = 0; i < 400; i++)
        line += "\t<<<<";
    std::string out = report({line + "\n"});
    EXPECT_LE(out.size(), 4095u);
    std::string tail = out.substr(out.rfind('>') + 1);
    std::string whole;
    while (whole.size() < tail.size())
        whole += "&lt;";
    EXPECT_EQ(tail, whole) << "cut inside an entity";
    std::string then_text = report({line + "\n", "t\n"});
    EXPECT_EQ(then_text.substr(then_text.size() - close_table.size() - 2), close_table + "t\n")
        << "the cut row leaves its table open";

    std::string entities;
    for (int i = 0; i < 819; i++)
        entities += "&amp;";
    EXPECT_EQ(report({std::string(4000, '&') + "\n"}), entities) << "819 whole entities fill 4095 bytes";

    // Numeric cells go in unescaped: an overlong row of them is cut inside
    // a number, at the buffer's last byte, never inside a tag.
    std::string numbers = "key-of-the-row:";
    std::string whole_row = open_table + "<tr>" + "<td colspan=1 align=\"left\">key-of-the-row:</td>";
    for (int i = 0; i < 200; i++) {
        numbers += "\t1234567";
        whole_row += "<td colspan=1 align=\"right\">1234567</td>";
    }
    out = report({numbers + "\n"});
    EXPECT_EQ(out.size(), 4095u) << "a cut inside a number fills the buffer";
    EXPECT_EQ(whole_row.compare(0, out.size(), out), 0) << "not a prefix of the whole row";
    tail = out.substr(out.rfind('>') + 1);
    EXPECT_FALSE(tail.empty());
    EXPECT_EQ(tail, std::string("1234567").substr(0, tail.size())) << "cut inside a tag";
}

// The output of the lines before, then of the row as render_report_next
// takes it from text, which holds the row and then after, with the length
// it took. Read from the page's output buffer, which keeps it: a row's
// output is far below one write.
static std::string row_page(const std::vector<std::string> &before, const std::string &row, const std::string &after)
{
    std::string text = row + after;
    size_t start = page_output.used;
    render_report_start();
    for (const std::string &line : before)
        render_report_append(line.c_str());
    size_t taken = render_report_next(text.c_str(), text.size());
    std::string out(page_output.buffer + start, page_output.used - start);
    page_output.used = start;
    return out + "|" + std::to_string(taken);
}

// A short row taken from a long view (classed in masks) gives the same
// page and line length as the row taken alone (scanned byte by byte),
// after no table, a data row or a header row that a next row continues.
static void expect_same_row(const std::string &row)
{
    static const std::vector<std::string> befores[] = {{}, {"x:\t1\n"}, {"a\t\tb\n"}};
    const std::string view_rest = "\n" + std::string(80, 'z') + "\tz\n";
    for (const std::vector<std::string> &before : befores) {
        SCOPED_TRACE(before.empty() ? "first row" : before[0]);
        EXPECT_EQ(row_page(before, row, view_rest), row_page(before, row, ""));
    }
}

TEST(RenderReport, RowsInAViewAsAlone)
{
    // Every row ends with its line feed (or, with a NUL in it, has one
    // after), so that alone and in the view it has the same length.
    (void)captured_output([] { page_output_flush(); });
    const std::string row_ends[] = {"\n", std::string("\0 rest\n", 7)};
    struct Case {
        const char *tag;
        std::string row;
    } cases[] = {
        {"plain numbers and text", "obj1.001\t123\t4.5\t-6\t+7\t8/9"},
        {"comma and colon are text", "a,b\t1,2\tc:"},
        {"blanks trimmed off both ends", " \r a b \v\t\f 12 \r\t \t x"},
        {"blank-only and empty cells", "a\t \t\r\v\f\t1"},
        {"specials escaped", "<a>\t\"q\"\t'&'\t1<2"},
        {"runs of tabs widen", "a\t\t\tb\t\t1"},
        {"trailing tab and run", "a\t1\t"},
        {"trailing run", "a\t1\t\t\t"},
        {"header with colon is data", "k:\t\tv"},
        {"numeric header candidate", "1\t2\t\t3"},
        {"row end at the 63rd byte", std::string(61, 'x') + "\t"},
        {"row end at the 64th byte", std::string(62, 'x') + "\t"},
        {"row end at the 65th byte", std::string(63, 'x') + "\t"},
        {"text line", "just text"},
        {"text line ending in blanks", "text  \r"},
    };
    for (const Case &c : cases)
        for (const std::string &end : row_ends) {
            SCOPED_TRACE(std::string(c.tag) + (end == "\n" ? "" : ", NUL inside"));
            expect_same_row(c.row + end);
        }

    // Random rows of the bytes that matter, up to past the masks' width.
    const char alphabet[] = "ab1.+-,/: \t\t\t\t\r\v\f&<>\"'\x80\xff";
    unsigned int seed = 12;
    for (int i = 0; i < 3000; i++) {
        std::string row;
        seed = seed * 1103515245u + 12345u;
        size_t length = (seed >> 16) % 72;
        for (size_t j = 0; j < length; j++) {
            seed = seed * 1103515245u + 12345u;
            row += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
        }
        SCOPED_TRACE(row);
        expect_same_row(row + "\n");
    }
}
