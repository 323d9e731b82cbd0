// Whole pages: every sample report goes through the reply state machine as
// the proxy would send it, and the page must equal its checked-in copy in
// tests/golden/ byte for byte, the clock line of the footer masked, and the
// style sheet, the script and their hashes masked by name: they are
// compared with their source files once, so a change of either rewrites
// no page. With
// STATWELL_UPDATE_GOLDEN=1 in the environment the copies are rewritten
// instead, so a deliberate change of a page shows up as their diff.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "statwell/tests/test_support.h"

namespace fs = std::filesystem;

namespace {

std::string file_text(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every occurrence of what in text replaced by by.
std::string replaced(std::string text, const std::string &what, const std::string &by)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
    return text;
}

// The page with the footer's "Generated ..." line, which holds the date,
// version and local host name, replaced by a fixed one, and the style
// sheet, the script and their hashes in the policy replaced by their file
// names. Only the exact bytes of an asset are masked: any other style or
// script stays in the page, and shows in its diff.
std::string masked(const std::string &page)
{
    std::string text = page;
    const std::string mark = "\nGenerated ";
    size_t start = text.find(mark);
    if (start != std::string::npos) {
        size_t end = text.find('\n', start + 1);
        text = text.substr(0, start) + "\nGenerated (clock line masked)" + text.substr(end);
    }
    text = replaced(text, "<style>" + std::string(page_style) + "</style>", "<style>(page_style.css)</style>");
    text = replaced(text, "<script>" + std::string(sort_script) + "</script>", "<script>(sort_tables.js)</script>");
    text = replaced(text, "'sha256-" + std::string(page_style_sha256) + "'", "'sha256-(page_style.css)'");
    return replaced(text, "'sha256-" + std::string(sort_script_sha256) + "'", "'sha256-(sort_tables.js)'");
}

// Compares the page with its checked-in copy, or rewrites the copy when
// STATWELL_UPDATE_GOLDEN=1.
void check_golden(const std::string &page, const fs::path &expected_path)
{
    const char *update = getenv("STATWELL_UPDATE_GOLDEN");
    if (update && update[0] == '1') {
        std::ofstream(expected_path, std::ios::binary) << page;
        return;
    }
    ASSERT_TRUE(fs::exists(expected_path)) << expected_path << " is missing";
    EXPECT_EQ(page, file_text(expected_path));
}

const std::string reply_head = "HTTP/1.0 200 OK\r\nServer: sample\r\nContent-Type: text/plain\r\n\r\n";

class GoldenPages : public FixedRunValues {};

}  // namespace

// The assets that the goldens mask are the source files, byte for byte.
TEST(PageAssets, AreTheSourceFiles)
{
    const fs::path source = fs::path(STATWELL_SOURCE_DIR) / "statwell" / "pages";
    EXPECT_EQ(std::string(page_style), file_text(source / "page_style.css"));
    EXPECT_EQ(std::string(sort_script), file_text(source / "sort_tables.js"));
}

TEST_F(GoldenPages, EverySampleReport)
{
    const fs::path samples = fs::path(STATWELL_SOURCE_DIR) / "samples" / "reports";
    const fs::path golden = fs::path(STATWELL_SOURCE_DIR) / "statwell" / "tests" / "golden";
    std::vector<fs::path> reports;
    for (const fs::directory_entry &entry : fs::directory_iterator(samples))
        reports.push_back(entry.path());
    std::sort(reports.begin(), reports.end());
    ASSERT_FALSE(reports.empty());

    for (const fs::path &report : reports) {
        std::string name = report.stem().string();
        SCOPED_TRACE(name);
        PageRequest *request =
            new_request("proxy1", 3128, name == "menu" ? "" : name.c_str(), "manager", nullptr, "TOKEN");
        std::string page = masked(rendered_reply(reply_head + file_text(report), request));
        check_golden(page, golden / (name + ".html"));
    }
}

// A report made to trip the renderer up: HTML in text and cells, spans and
// header chains, CR, VT and FF around and inside cells, NUL bytes in text
// and rows, lines longer than 4095 bytes, rows and text lines cut at the
// row buffer's end (inside a tag's place, between entities, inside a
// number, and right at the limit), menu lines, and no final line feed.
// It goes through the report page and the menu page.
TEST_F(GoldenPages, HostileReport)
{
    const fs::path tests = fs::path(STATWELL_SOURCE_DIR) / "statwell" / "tests";
    const std::string body = file_text(tests / "hostile_report.txt");
    ASSERT_FALSE(body.empty());
    const struct {
        const char *operation;
        const char *golden;
    } pages[] = {{"hostile", "hostile_report.html"}, {"", "hostile_menu.html"}};
    for (const auto &p : pages) {
        SCOPED_TRACE(p.golden);
        PageRequest *request = new_request("proxy1", 3128, p.operation, "manager", nullptr, "TOKEN");
        check_golden(masked(rendered_reply(reply_head + body, request)), tests / "golden" / p.golden);
    }
}
