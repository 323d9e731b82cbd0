// Whole pages: every sample report goes through the reply state machine as
// the proxy would send it, and the page must equal its checked-in copy in
// tests/golden/ byte for byte, the clock line of the footer masked. With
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

static std::string file_text(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The page with the footer's "Generated ..." line, which holds the date,
// version and local host name, replaced by a fixed one.
static std::string masked(const std::string &page)
{
    const std::string mark = "\nGenerated ";
    size_t start = page.find(mark);
    if (start == std::string::npos)
        return page;
    size_t end = page.find('\n', start + 1);
    return page.substr(0, start) + "\nGenerated (clock line masked)" + page.substr(end);
}

class GoldenPages : public FixedRunValues {};

TEST_F(GoldenPages, EverySampleReport)
{
    const fs::path samples = fs::path(STATWELL_SOURCE_DIR) / "samples" / "reports";
    const fs::path golden = fs::path(STATWELL_SOURCE_DIR) / "statwell" / "tests" / "golden";
    const char *update = getenv("STATWELL_UPDATE_GOLDEN");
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
        std::string page = masked(rendered_reply(
            "HTTP/1.0 200 OK\r\nServer: sample\r\nContent-Type: text/plain\r\n\r\n" + file_text(report), request));
        fs::path expected_path = golden / (name + ".html");
        if (update && update[0] == '1') {
            std::ofstream(expected_path, std::ios::binary) << page;
            continue;
        }
        ASSERT_TRUE(fs::exists(expected_path)) << expected_path << " is missing";
        EXPECT_EQ(page, file_text(expected_path));
    }
}
