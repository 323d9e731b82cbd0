// Report lines as text and tables: a report goes in, its HTML comes out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statwell/pages/page_output.h"
#include "statwell/report/render_report.h"
#include "statwell/tests/test_support.h"

namespace {

// The walk of the report being rendered.
ReportWalk report_walk;

void start_report(void)
{
    report_walk_start(&report_walk);
}

size_t fast_line(const char *text, size_t available)
{
    return render_report_next(&report_walk, text, available);
}

size_t plain_line(const char *text, size_t available)
{
    return render_report_next_plain(&report_walk, text, available);
}

// Renders text as render_reply hands a report over: a view of the bytes
// from each line's start, at most one line buffer's worth and terminated,
// each line as long as the renderer says. Gives the output, each line's
// output followed by "|" and the line's length when marked is set.
std::string walk(size_t (*render)(const char *, size_t), const std::string &text, bool marked = false)
{
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        std::string view = text.substr(at, reply_line_size - 1);
        page_output.used = 0;
        size_t taken = render(view.c_str(), view.size());
        out.append(page_output.buffer, page_output.used);
        if (marked)
            out += "|" + std::to_string(taken) + "\n";
        if (taken == 0 || taken > view.size())
            return out + "(line length " + std::to_string(taken) + " out of the view)";
        at += taken;
    }
    page_output.used = 0;
    return out;
}

// The output of a whole report, line by line, from a closed table.
std::string report(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line;
    start_report();
    return walk(fast_line, text);
}

// The page's output buffer is read back by the tests and never written
// out: one write's worth is far more than any test adds to it.
class RenderReport : public testing::Test {
protected:
    void SetUp() override
    {
        (void)captured_output([] { page_output_flush(); });
        page_output.write_size = page_output_largest_write;
    }
};

const std::string open_table = "</pre><table border=1 cellpadding=2 cellspacing=1>\n";
const std::string close_table = "</table>\n<pre>";

}  // namespace

TEST_F(RenderReport, TableRules)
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

// A row whose output passes one line's output is cut, and still closes its
// last cell and itself; a cut falls between whole entities, or inside a
// number (numbers go in unescaped), never inside a tag.
TEST_F(RenderReport, CutRowsEndWithTheirClosingMarkup)
{
    struct Case {
        std::string tag, row, whole, piece;  // piece: what the text after the last tag is made of
    };
    std::vector<Case> cases;
    // A key of every length up to a cell's output puts the cut at every
    // place of a cell: in its tag, its text and its closing tag.
    for (size_t key_length = 2; key_length < 50; key_length++) {
        std::string key = std::string(key_length - 1, 'k') + ":";
        Case entities = {"entities, key of " + std::to_string(key_length), key,
                         open_table + "<tr><td colspan=1 align=\"left\">" + key + "</td>", "&lt;"};
        for (int i = 0; i < 400; i++) {
            entities.row += "\t<<<<";
            entities.whole += "<td colspan=1 align=\"left\">&lt;&lt;&lt;&lt;</td>";
        }
        Case numbers = {"numbers, key of " + std::to_string(key_length), key,
                        open_table + "<tr><td colspan=1 align=\"left\">" + key + "</td>", "1234567"};
        for (int i = 0; i < 200; i++) {
            numbers.row += "\t1234567";
            numbers.whole += "<td colspan=1 align=\"right\">1234567</td>";
        }
        cases.push_back(entities);
        cases.push_back(numbers);
    }
    const std::string closing = "</td></tr>\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string out = report({c.row + "\n"});
        ASSERT_LE(out.size(), 4095u);
        EXPECT_GT(out.size(), 4095u - 60) << "far more cut than needed";
        ASSERT_EQ(out.substr(out.size() - closing.size()), closing);
        std::string kept = out.substr(0, out.size() - closing.size());
        EXPECT_EQ(c.whole.compare(0, kept.size(), kept), 0) << "not a prefix of the whole row";
        std::string tail = kept.substr(kept.rfind('>') + 1);
        std::string pieces;
        while (pieces.size() < tail.size())
            pieces += c.piece;
        EXPECT_EQ(c.piece.size() == 4 ? pieces : c.piece.substr(0, tail.size()), tail) << "cut inside an entity";

        std::string then_text = report({c.row + "\n", "t\n"});
        EXPECT_EQ(then_text.substr(then_text.size() - close_table.size() - 2), close_table + "t\n")
            << "the cut row leaves its table open";
    }

    // Rows longer than a line come in pieces, each a row of its own: 2000
    // of them make 4000 rows, each closed on its own line.
    std::string long_rows;
    for (int i = 0; i < 2000; i++)
        long_rows += "k:\t" + std::string(5000, '<') + "\tv\n";
    start_report();
    std::string out = walk(fast_line, long_rows);
    size_t rows = 0;
    for (size_t at = 0, end; at < out.size(); at = end + 1) {
        end = out.find('\n', at);
        ASSERT_NE(end, std::string::npos) << "the output ends without a line end";
        std::string line = out.substr(at, end - at);
        if (rows == 0 && at == 0) {
            EXPECT_EQ(line + "\n", open_table);
            continue;
        }
        SCOPED_TRACE(rows);
        ASSERT_LE(line.size(), 4095u);
        ASSERT_EQ(line.substr(0, 4), "<tr>");
        ASSERT_EQ(line.substr(line.size() - 10), "</td></tr>");
        rows++;
    }
    EXPECT_EQ(rows, 4000u);

    std::string entity_text;
    for (int i = 0; i < 819; i++)
        entity_text += "&amp;";
    EXPECT_EQ(report({std::string(4000, '&') + "\n"}), entity_text) << "819 whole entities fill 4095 bytes";
}

namespace {

// The page of a row as render taken it from a view of the row and then
// after (the line reader's view: at most one line buffer's worth), with
// the length it took, after the lines before; then the page of a probe row
// after it, which shows the table's state that the row left. The lines
// before and the probe go the plain way.
std::string row_page(size_t (*render)(const char *, size_t), const std::vector<std::string> &before,
                     const std::string &row, const std::string &after)
{
    std::string text;
    for (const std::string &line : before)
        text += line;
    start_report();
    (void)walk(plain_line, text);
    std::string view = (row + after).substr(0, reply_line_size - 1);
    page_output.used = 0;
    size_t taken = render(view.c_str(), view.size());
    std::string out(page_output.buffer, page_output.used);
    return out + "|" + std::to_string(taken) + "|" + walk(plain_line, "c\td\n");
}

// Whether the fast renderer and the plain rules agree on the row: alone
// and at the start of a longer view, after no table, a data row, or a
// header row that lets the next row be one too. A disagreement is a
// failure that shows where the pages part, kept short.
bool agrees(const std::string &row)
{
    static const std::vector<std::string> befores[] = {{}, {"x:\t1\n"}, {"a\t\tb\n"}};
    static const std::string afters[] = {"", "\n" + std::string(80, 'z') + "\tz\n"};
    for (const std::vector<std::string> &before : befores)
        for (const std::string &after : afters) {
            std::string fast = row_page(fast_line, before, row, after);
            std::string plain = row_page(plain_line, before, row, after);
            if (fast == plain)
                continue;
            ADD_FAILURE() << "row " << testing::PrintToString(row.substr(0, 100)) << " of " << row.size()
                          << (before.empty() ? ", first row" : ", after " + before[0])
                          << (after.empty() ? ", alone" : "") << ": pages part " << where_tiers_part(fast, plain);
            return false;
        }
    return true;
}

}  // namespace

TEST_F(RenderReport, FastTierAgreesWithThePlainRules)
{
    using namespace std::string_literals;
    const std::vector<std::string> patterns = {
        "12\t3.5\t-6\t+7\t10/20\t",    // numbers
        "obj1.001\t123\tab,c\t",       // text beside numbers; the comma is text
        "a\t\tb\t\t\t1\t",             // runs of tabs widen
        " a \t\r b\v\t\f\t 12 \t \t",  // white space trimmed, blank-only cells
        "<a>\t\"q\"\t'&'\t1<2\t",      // special bytes escaped
        "k:\t\tv\t",                   // a colon makes a data row
        "a\0b\tc\t"s,                  // a NUL ends the row
        "\ttext\t",                    // a text line
    };
    // Random rows of the bytes that matter, up to past the masks' width.
    const std::string alphabet = "ab1.+-,/: \t\t\t\t\r\v\f&<>\"'\x80\xff";
    for_each_tier_row(patterns, alphabet, 12, 3000, agrees);
}
