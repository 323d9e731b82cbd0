// The fleet page's reading of replies: which lines give a label and a
// value, and how the proxies' values line up; the causes a scrape names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/memory.h"
#include "statwell/reply/metrics_scrape.h"
#include "statwell/report/fleet_table.h"

// Feeds single report lines to fleet_line_value, first from a table of cases and then one with a
// NUL inside it, which strlen could not measure.
TEST(FleetLine, LabelAndValue)
{
    // Label and value are compared only where found is 1. In "name\t\tx\t 7 \n" the empty field
    // and x are passed over, and 7 comes out trimmed; "1048576 KB" counts as a number and keeps
    // its unit. A number may be a label, as in "12\t13\n", but ":\t5\n" has no label left once its
    // colon is gone.
    struct Case {
        const char *line;
        int found;
        const char *label, *value;
    } cases[] = {
        {"\tNumber of clients accessing cache:\t12\n", 1, "Number of clients accessing cache", "12"},
        {"\tStorage Swap size:\t1048576 KB\r\n", 1, "Storage Swap size", "1048576 KB"},
        {"http\t10231\t81.2\t52311\n", 1, "http", "10231"},
        {"name\t\tx\t 7 \n", 1, "name", "7"},
        {"\tHits as % of all requests:\t5min: 37.5%, 60min: 35.1%\n", 0, "", ""},
        {"Start Time:   Tue, 22 Dec 2026 08:00:00 GMT\n", 0, "", ""},
        {"Connection information:\n", 0, "", ""},
        {"12\t13\n", 1, "12", "13"},
        {":\t5\n", 0, "", ""},
        {"\t\t\n", 0, "", ""},
        {"", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        FleetText label = {nullptr, 0};
        FleetText value = {nullptr, 0};
        ASSERT_EQ(fleet_line_value(c.line, strlen(c.line), &label, &value), c.found);
        if (c.found) {
            EXPECT_EQ(std::string(label.text, label.length), c.label);
            EXPECT_EQ(std::string(value.text, value.length), c.value);
        }
    }
    // A NUL ends the line's text: nothing behind it is a value.
    const char with_nul[] = "clients:\0\t12\n";
    FleetText label;
    FleetText value;
    // The length leaves out the literal's own terminator but counts the inner NUL and what follows
    // it, 13 bytes in all. With strlen it would be 8, and the 12 would never be offered to the
    // call.
    EXPECT_EQ(fleet_line_value(with_nul, sizeof with_nul - 1, &label, &value), 0);
}

namespace {

// A proxy whose kept reply is the text.
void answered(FleetProxy *proxy, const std::string &reply)
{
    // Clears the cause and reason too, which would otherwise hold whatever the stack had.
    memset(proxy, 0, sizeof *proxy);
    // The spare byte is not written here, so used, not a terminator, says where the reply ends.
    proxy->reply = static_cast<char *>(xmalloc(reply.size() + 1));
    memcpy(proxy->reply, reply.data(), reply.size());
    proxy->used = reply.size();
}

// Tells two kinds of absence apart: "" when the label has a row but this proxy gave no value, and
// "(no row)" when no report gave the label.
std::string value_of(const FleetTable &table, const char *label, size_t column)
{
    for (size_t r = 0; r < table.count; r++)
        if (std::string(table.rows[r].label.text, table.rows[r].label.length) == label)
            return std::string(table.rows[r].values[column].text ? table.rows[r].values[column].text : "",
                               table.rows[r].values[column].length);
    return "(no row)";
}

}  // namespace

// Proxy 0 makes rows a and b. Proxy 1 lists c before b, yet c becomes the third row and its b
// lands in the existing second one. Proxy 2's body is left unread because of its 403.
TEST(FleetTable, RowsInFirstReportsOrder)
{
    FleetProxy proxies[3];
    answered(&proxies[0], "HTTP/1.0 200 OK\r\nServer: x\r\n\r\n\ta:\t1\n\tb:\t2\n\ta:\t99\n");
    // Bare line feeds and HTTP/1.1 must be read as well as the CRLF and HTTP/1.0 of the first
    // reply.
    answered(&proxies[1], "HTTP/1.1 200 OK\n\n\tc:\t3 KB\n\tb:\t20\n");
    answered(&proxies[2], "HTTP/1.0 403 Forbidden \x1b[31m\r\n\r\n\ta:\t5\n");
    FleetTable table;
    fleet_table_start(&table, 3);
    for (size_t i = 0; i < 3; i++)
        fleet_table_read(&table, i, &proxies[i]);
    // An assertion that stops the test, since the lines below index rows 0 to 2.
    ASSERT_EQ(table.count, 3u);
    EXPECT_EQ(std::string(table.rows[0].label.text, 1), "a");
    EXPECT_EQ(std::string(table.rows[1].label.text, 1), "b");
    EXPECT_EQ(std::string(table.rows[2].label.text, 1), "c");
    EXPECT_EQ(value_of(table, "a", 0), "1");  // the first of a label met twice
    EXPECT_EQ(value_of(table, "a", 1), "");
    EXPECT_EQ(value_of(table, "b", 1), "20");
    EXPECT_EQ(value_of(table, "c", 1), "3 KB");
    EXPECT_EQ(value_of(table, "a", 2), "");  // a refusal gives no values
    EXPECT_EQ(proxies[2].cause, fleet_status);
    // The escape byte of the status line is dropped from the reason, while the printable "[31m"
    // after it stays.
    EXPECT_STREQ(proxies[2].reason, "answered 403 Forbidden [31m");
    EXPECT_EQ(proxies[0].cause, fleet_answered);
    // Labels and values point into the replies, so the table goes before the proxies that own the
    // text.
    fleet_table_release(&table);
    fleet_release(proxies, 3);
}

// Thousands of distinct labels show that rows stay findable as the table fills: 5000 numbered ones
// and "last" make 5001.
TEST(FleetTable, ManyLabelsAndACutReply)
{
    std::string reply = "HTTP/1.0 200 OK\r\n\r\n";
    for (int i = 0; i < 5000; i++)
        reply += "row" + std::to_string(i) + "\t" + std::to_string(i) + "\n";
    FleetProxy proxy;
    answered(&proxy, reply + "last\t12345");
    FleetTable table;
    fleet_table_start(&table, 1);
    fleet_table_read(&table, 0, &proxy);
    EXPECT_EQ(table.count, 5001u);
    EXPECT_EQ(value_of(table, "row4999", 0), "4999");
    EXPECT_EQ(value_of(table, "last", 0), "12345");  // whole: the stream ended after it

    // Read no further than its first bytes, a reply's open last line is no
    // value: it may be cut inside its number.
    FleetProxy cut;
    // The replacement is as long as the 8 bytes it replaces, so the body keeps fleet_reply_size
    // bytes, and the 19 bytes of header make the whole text longer than that.
    answered(&cut, std::string("HTTP/1.0 200 OK\r\n\r\n") + std::string(fleet_reply_size, 'x').replace(0, 8, "a\t1\nb\t23"));
    // Sets the length to exactly the limit, as if reading had stopped there; the 19 bytes beyond
    // it do not count.
    cut.used = fleet_reply_size;
    FleetTable cut_table;
    fleet_table_start(&cut_table, 1);
    fleet_table_read(&cut_table, 0, &cut);
    EXPECT_EQ(value_of(cut_table, "a", 0), "1");
    fleet_table_release(&table);
    fleet_table_release(&cut_table);
    fleet_release(&proxy, 1);
    fleet_release(&cut, 1);
}

// Checks which cause metrics_failure_cause draws from a message's wording. Different messages may
// share a cause, as the connect, idle and reply timeouts do.
TEST(PrometheusFailure, CauseOfEachMessage)
{
    struct Case {
        const char *message;
        const char *cause;
    } cases[] = {
        {"Unknown host: nowhere\n", "lookup"},
        {"connect: (111) Connection refused\n", "connect"},
        {"The proxy h port 1 did not accept the connection within 10 s (STATWELL_CONNECT_TIMEOUT).\n", "timeout"},
        {"send: (32) Broken pipe\n", "send"},
        {"receive: (104) Connection reset by peer\n", "receive"},
        {"The proxy closed the connection without sending a reply.\n", "empty"},
        {"The reply of the proxy h port 1 ended after 500010 of 1000021 bytes.\n", "receive"},
        {"The proxy h port 1 sent nothing for 60 s (STATWELL_IDLE_TIMEOUT); statwell stopped waiting\n", "timeout"},
        {"The proxy h port 1 did not finish its reply within 5 s (STATWELL_REPLY_TIMEOUT); statwell\n", "timeout"},
        {"The reply of the proxy h port 1 is larger than 10 bytes (STATWELL_SPOOL_LIMIT); statwell\n", "spool"},
        {"The proxy's reply cannot be kept in a temporary file: (28) No space left on device\n", "spool"},
        {"statwell may not contact h port 1: it is not among the proxies that STATWELL_PROXIES names.\n", nullptr},
        {"The port 0 is no TCP port: a port is a number from 1 to 65535.\n", nullptr},
        {"The token key file /k does not exist.\n", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        const char *cause = metrics_failure_cause(c.message);
        // A null cause stands for messages about a refused target, a bad port or a missing key
        // file, which name no scrape cause.
        if (c.cause == nullptr)
            EXPECT_EQ(cause, nullptr);
        else
            EXPECT_STREQ(cause, c.cause);
    }
}
