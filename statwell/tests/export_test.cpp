// Reports exported as CSV and JSON: the writers' rules on small reports,
// the headers of a download, the file name, and the pages that are never
// exported.
#include <gtest/gtest.h>

#include <string>

#include "statwell/report_export.h"
#include "statwell/tests/test_support.h"

namespace {

class Export : public FixedRunValues {};

// The export of the report body as a 200 reply, for the operation and
// format; gives the header block and the body apart.
void exported(const std::string &body, const char *operation, int format, std::string *head, std::string *text)
{
    // The function returns void because ASSERT_NE may only leave such a function, so the results
    // go through pointers. The first blank line ends the headers; later ones, such as the gap
    // between two CSV tables, stay in the body. The head keeps the CRLF of its last line.
    PageRequest *request = new_request("h", 3128, operation, nullptr, nullptr, nullptr);
    request->format = format;
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\n" + body, request);
    size_t blank = page.find("\r\n\r\n");
    ASSERT_NE(blank, std::string::npos) << page;
    *head = page.substr(0, blank + 2);
    *text = page.substr(blank + 4);
}

}  // namespace

TEST_F(Export, WritersFollowTheirFormats)
{
    using namespace std::string_literals;
    // A header row that widens a cell, a field with quotes and a comma, a
    // text line between two tables, a table without a header row.
    const std::string tables = "Title\na\t\tb\n\"x\",y\tz\ntext\r\n1\t2\n";
    // In tables, the empty cell after a makes it span two columns, and the row right below still
    // counts as a header, so the first table has no rows. CSV drops the text lines Title and text;
    // JSON keeps them as parts of their own. In the bad UTF-8 case the cut-off sequence E2 82
    // gives one U+FFFD, FF gives one, and the surrogate ED A0 80 gives one per byte. That body
    // needs the s suffix, or the string would already end at its NUL.
    struct Case {
        const char *tag;
        std::string body;
        int format;
        std::string expected;
    } cases[] = {
        {"CSV: CRLF, quoting, spans as empty fields, an empty line between tables", tables, format_csv,
         "a,,b\r\n\"\"\"x\"\",y\",z\r\n\r\n1,2\r\n"},
        {"JSON: parts in order, header rows apart", tables, format_json,
         "{\"report\":\"r\",\"parts\":[\n{\"text\":[\"Title\"]},\n"
         "{\"header\":[[\"a\",\"\",\"b\"],[\"\\\"x\\\",y\",\"z\"]],\"rows\":[]},\n{\"text\":[\"text\"]},\n"
         "{\"header\":[],\"rows\":[[\"1\",\"2\"]]}\n]}\n"},
        {"JSON: control bytes escaped, bad UTF-8 as U+FFFD, a NUL ends the text",
         "a\\\x01\xC3\xBC\xE2\x82x\xFF\xED\xA0\x80\0rest\n"s, format_json,
         "{\"report\":\"r\",\"parts\":[\n{\"text\":["
         "\"a\\\\\\u0001\xC3\xBC\xEF\xBF\xBDx\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
         "\xEF\xBF\xBD\"]}\n]}\n"},
        {"an empty report", "", format_json, "{\"report\":\"r\",\"parts\":[\n]}\n"},
        {"CSV of a report without tables is empty", "only\ntext\n", format_csv, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        std::string head, text;
        exported(c.body, "r", c.format, &head, &text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(Export, DownloadHeadersNameTheFileAndTheCharset)
{
    std::string head, text;
    exported("a\tb\n", "info", format_csv, &head, &text);
    // The whole head is compared, so an added, missing or reordered header fails here; the JSON
    // check below looks only at the two lines that differ.
    EXPECT_EQ(head, "Status: 200 OK\r\nContent-Type: text/csv; charset=utf-8\r\n"
                    "Content-Disposition: attachment; filename=\"info.csv\"\r\n" +
                        page_headers);
    exported("a\tb\n", "info", format_json, &head, &text);
    EXPECT_NE(head.find("Content-Type: application/json; charset=utf-8\r\n"
                        "Content-Disposition: attachment; filename=\"info.json\"\r\n"),
              std::string::npos)
        << head;

    // An empty operation falls back to report. A leading dot, slashes, blanks, quotes and line
    // ends each become an underscore, so no operation can break out of the quoted header value or
    // name a folder. The replacement goes by bytes: the two bytes of one non-ASCII letter give two
    // underscores.
    struct Case {
        const char *operation, *name;
    } names[] = {
        {"storedir", "storedir.csv"}, {"", "report.csv"},     {"../etc/x y\"\r\n", "_._etc_x_y___.csv"},
        {"a.b-c_d", "a.b-c_d.csv"},   {"\xC3\xBC", "__.csv"},
    };
    for (const Case &c : names) {
        SCOPED_TRACE(c.operation);
        char name[128];
        report_export_file_name(name, sizeof name, c.operation, "csv");
        EXPECT_STREQ(name, c.name);
    }
    char name[128];
    report_export_file_name(name, sizeof name, std::string(100, 'x').c_str(), "json");
    // The operation is cut to 64 characters before the extension is added, so the extension stays
    // whole.
    EXPECT_EQ(std::string(name), std::string(64, 'x') + ".json");
}

TEST_F(Export, MenuAndPassedThroughRepliesStayAsTheyAre)
{
    PageRequest *menu = new_request("h", 3128, "menu", nullptr, nullptr, nullptr);
    menu->format = format_csv;
    // The list item shows that the menu was rendered as HTML although the request asks for CSV.
    std::string page = rendered_reply("HTTP/1.0 200 OK\r\n\r\n info\tGeneral\t\n", menu);
    EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    EXPECT_NE(page.find("<LI type=\"disk\">"), std::string::npos);
    PageRequest *missing = new_request("h", 3128, "info", nullptr, nullptr, nullptr);
    missing->format = format_json;
    // The 404 reply keeps its own type and body, gains the sandbox header and gets no
    // Content-Disposition, despite the JSON format.
    EXPECT_EQ(rendered_reply("HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nno\n", missing),
              "Status: 404 Not Found\r\n" + sandbox + "Content-Type: text/plain\r\n\r\nno\n");
}
