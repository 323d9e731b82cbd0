"""Reports exported as CSV and JSON under lighttpd: the links of a report
page, the download's headers, and the exports parsed with Python's csv and
json, cell for cell the same as the HTML tables of the same report, the
hostile fixture's included. The menu and a passed-through reply asked for
in a format stay the page they are."""

import csv
import io
import json
import os
import unittest

import harness
from harness import Page, link_parameters

site = None
proxy = None
SAMPLES = os.path.join(harness.SOURCE_DIR, "samples", "reports")
HOSTILE = os.path.join(harness.SOURCE_DIR, "statwell", "tests", "hostile_report.txt")


def reply_of(path):
    with open(path, "rb") as report:
        return b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + report.read()


def setUpModule():
    global site, proxy
    replies = {name: reply_of(os.path.join(SAMPLES, name + ".txt"))
               for name in ("menu", "counters", "clients", "objects", "info")}
    replies["hostile"] = reply_of(HOSTILE)
    replies["missing"] = b"HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nunknown\n"
    proxy = harness.CannedProxy(replies)
    site = harness.Site(harness.BUILD_DIR, with_proxy=False,
                        cgi_environment={"STATWELL_PROXIES": "127.0.0.1:%d" % proxy.port})


def tearDownModule():
    log = site.close()
    proxy.stop()
    harness.check_clean(log)


def fetch(operation, **more):
    return site.query(host="127.0.0.1", port=proxy.port, operation=operation, **more)


def html_tables(page):
    """The page's tables as rows of cell texts, a cell of a wider span
    followed by an empty text for each column more; and how many of each
    table's first rows are header rows."""
    tables, headers = [], []
    for table in Page(page).tables:
        rows = [[text for tag, span, _, text in row for text in [text] + [""] * (span - 1)] for row in table]
        tables.append(rows)
        headers.append(sum(1 for row in table if row and row[0][0] == "th"))
    return tables, headers


def csv_tables(text):
    """The CSV's tables, split at its empty lines."""
    tables = [[]]
    for row in csv.reader(io.StringIO(text, newline="")):
        if row:
            tables[-1].append(row)
        else:
            tables.append([])
    return [table for table in tables if table]


class Exports(unittest.TestCase):
    def assert_same_cells(self, exported, tables):
        """The exported tables hold the HTML tables' cells. A row whose
        markup did not fit the page's row was cut there: its last cell in
        the page is then the start of the exported one, and no cell of the
        page follows it."""
        self.assertEqual(len(exported), len(tables))
        for got, table in zip(exported, tables):
            self.assertEqual(len(got), len(table))
            for got_row, row in zip(got, table):
                if got_row == row:
                    continue
                self.assertLessEqual(len(row), len(got_row), (got_row[:3], row[:3]))
                self.assertEqual(got_row[:len(row) - 1], row[:-1])
                self.assertTrue(got_row[len(row) - 1].startswith(row[-1]))
                self.assertTrue(row[-1] != got_row[len(row) - 1] or len(row) < len(got_row), "only a cut row differs")

    def test_report_page_links_its_exports_with_the_token(self):
        page = Page(fetch("counters", user_name=harness.MANAGER, passwd=harness.PASSWORD).text)
        token = link_parameters(page.links[0][0])["auth"]
        self.assertTrue(token)
        exports = {label: link_parameters(href) for href, label in page.links if label in ("CSV", "JSON")}
        self.assertEqual(set(exports), {"CSV", "JSON"})
        for label, parameters in exports.items():
            self.assertEqual(parameters["format"], label.lower())
            self.assertEqual(parameters["operation"], "counters")
            self.assertEqual(parameters["auth"], token)

    def test_exports_hold_the_cells_of_the_html_tables(self):
        for operation in ("counters", "clients", "info", "hostile"):
            with self.subTest(operation):
                page = fetch(operation)
                tables, headers = html_tables(page.text)
                self.assertEqual(bool(tables), operation != "info", "info is a report of text lines alone")
                exported = fetch(operation, format="csv")
                self.assertEqual(exported.status, 200)
                self.assertEqual(exported.header("Content-Type"), "text/csv; charset=utf-8")
                self.assertRegex(exported.header("Content-Disposition"),
                                 r'^attachment; filename="127\.0\.0\.1_%d_%s_20\d{6}T\d{6}Z\.csv"$'
                                 % (proxy.port, operation))
                self.assertNotIn(b"\n", exported.body.replace(b"\r\n", b""), "every line ends in CRLF")
                self.assert_same_cells(csv_tables(exported.text), tables)

                exported = fetch(operation, format="json")
                self.assertEqual(exported.header("Content-Type"), "application/json; charset=utf-8")
                self.assertRegex(exported.header("Content-Disposition"),
                                 r'^attachment; filename="127\.0\.0\.1_%d_%s_20\d{6}T\d{6}Z\.json"$'
                                 % (proxy.port, operation))
                document = json.loads(exported.body.decode("utf-8"))
                self.assertEqual(document["report"], operation)
                parts = [part for part in document["parts"] if "rows" in part]
                self.assert_same_cells([part["header"] + part["rows"] for part in parts], tables)
                self.assertEqual([len(part["header"]) for part in parts], headers)
                # The text lines, in order, are the page's text outside its tables.
                lines = [line for part in document["parts"] if "text" in part for line in part["text"]]
                with open(HOSTILE if operation == "hostile" else os.path.join(SAMPLES, operation + ".txt"),
                          "rb") as report:
                    first = report.read().decode("utf-8").split("\n")[0]
                self.assertEqual(lines[0], first.split("\0")[0].rstrip("\r"))

    def test_menu_and_passed_through_replies_stay_pages(self):
        menu = fetch("menu", format="csv")
        self.assertEqual(menu.header("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(Page(menu.text).title, "Statwell@127.0.0.1: menu")
        missing = fetch("missing", format="json")
        self.assertEqual((missing.status, missing.header("Content-Type"), missing.body), (404, "text/plain",
                                                                                          b"unknown\n"))


if __name__ == "__main__":
    harness.main()
