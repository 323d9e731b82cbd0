"""Reports exported as CSV and JSON under lighttpd: the links of a report
page, the download's headers, and the exports parsed with Python's csv and
json, cell for cell the same as the HTML tables of the same report, the
hostile fixture's included. The menu and a passed-through reply asked for
in a format stay the page they are."""

import csv
import gzip
import io
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.stand_in_proxy import StandInProxy  # noqa: E402
from support.web import Page, link_parameters  # noqa: E402

site = None
proxy = None
SAMPLES = os.path.join(web.SOURCE_DIR, "samples", "reports")
HOSTILE = os.path.join(web.SOURCE_DIR, "statwell", "tests", "hostile_report.txt")
FORMULAS = os.path.join(web.SOURCE_DIR, "statwell", "tests", "formula_report.txt")
RANDOM_REPORTS = 12
# A field that a spreadsheet would compute, and the plain numbers it may not.
FORMULA_START = re.compile(r"[=+\-@\t\r]")
PLAIN_NUMBER = re.compile(r"[+-]?[0-9]+(\.[0-9]+)?")


def random_report(seed):
    """A report of tables and text lines made of pieces that the table
    rules and the writers treat apart: numbers and what looks like one,
    formulas, quotes and commas, white space, markup, UTF-8 good and bad,
    NULs, runs of tabs, rows that may be header rows."""
    rng = random.Random(seed)
    pieces = [b"a", b"12", b"-3", b"+7", b"-0.25", b"+1-1", b"=1+1", b"@x", b"x,y", b'"q"', b" b ", b"\xc3\xbc",
              b"\xff", b"\xed\xa0\x80", b"<&>", b"", b"1.5.5", b"x:", b"\r", b"\0", b"\x0b", b"z" * 70]
    lines = []
    for _ in range(rng.randint(1, 40)):
        if rng.random() < 0.15:
            line = b"".join(rng.choice(pieces) for _ in range(rng.randint(0, 3)))
        else:
            cells = [b"".join(rng.choice(pieces) for _ in range(rng.randint(0, 3))) for _ in range(rng.randint(2, 7))]
            line = b"".join(cell + b"\t" * rng.choice([1, 1, 1, 2, 3]) for cell in cells).rstrip(b"\t")
        lines.append(line + rng.choice([b"\n", b"\n", b"\r\n"]))
    return b"".join(lines)


def unguarded(field):
    """The text of a CSV field as the report holds it: without the '\''
    that keeps a spreadsheet from computing it."""
    rest = field[1:]
    if field.startswith("'") and FORMULA_START.match(rest) and not PLAIN_NUMBER.fullmatch(rest):
        return rest
    return field


def reply_of(path):
    with open(path, "rb") as report:
        return b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + report.read()


def setUpModule():
    global site, proxy
    replies = {name: reply_of(os.path.join(SAMPLES, name + ".txt"))
               for name in ("menu", "counters", "clients", "objects", "info")}
    replies["hostile"] = reply_of(HOSTILE)
    replies["formulas"] = reply_of(FORMULAS)
    for seed in range(RANDOM_REPORTS):
        replies["random%d" % seed] = b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + random_report(seed)
    replies["missing"] = b"HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nunknown\n"
    proxy = StandInProxy(replies=replies)
    site = web.Site(web.BUILD_DIR, with_proxy=False,
                    cgi_environment={"STATWELL_PROXIES": "127.0.0.1:%d" % proxy.port})


def tearDownModule():
    log = site.close()
    proxy.stop()
    web.check_clean(log)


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
            tables[-1].append([unguarded(field) for field in row])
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
        page = Page(fetch("counters", user_name=web.MANAGER, passwd=web.PASSWORD).text)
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

    def test_random_reports_give_the_page_and_each_export_the_same_cells(self):
        for seed in range(RANDOM_REPORTS):
            with self.subTest(seed=seed):
                tables, headers = html_tables(fetch("random%d" % seed).text)
                exported = fetch("random%d" % seed, format="csv")
                self.assertEqual(exported.body.decode("utf-8"), exported.text, "the CSV is UTF-8")
                self.assert_same_cells(csv_tables(exported.text), tables)
                document = json.loads(fetch("random%d" % seed, format="json").body.decode("utf-8"))
                parts = [part for part in document["parts"] if "rows" in part]
                self.assert_same_cells([part["header"] + part["rows"] for part in parts], tables)
                self.assertEqual([len(part["header"]) for part in parts], headers)

    def spreadsheet_cells(self, csv_bytes):
        """The cells that gnumeric's ssconvert reads from the CSV:
        {(row, column): (value type or None for a formula, text)}."""
        with tempfile.TemporaryDirectory() as folder:
            source = os.path.join(folder, "export.csv")
            with open(source, "wb") as out:
                out.write(csv_bytes)
            target = os.path.join(folder, "export.gnumeric")
            subprocess.run(["ssconvert", "--import-type=Gnumeric_stf:stf_csvtab", source, target], check=True, capture_output=True, timeout=120,
                           env={"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": folder})
            with gzip.open(target) as document:
                tree = ElementTree.parse(document)
        cells = {}
        for cell in tree.iter("{http://www.gnumeric.org/v10.dtd}Cell"):
            cells[int(cell.get("Row")), int(cell.get("Col"))] = (cell.get("ValueType"), cell.text or "")
        return cells

    def test_a_spreadsheet_computes_no_exported_cell(self):
        for operation in ("formulas", "hostile", "random0", "random1"):
            with self.subTest(operation):
                cells = self.spreadsheet_cells(fetch(operation, format="csv").body)
                formulas = {place: text for place, (kind, text) in cells.items() if kind is None}
                self.assertEqual(formulas, {}, "no cell is a formula")
        cells = self.spreadsheet_cells(fetch("formulas", format="csv").body)
        self.assertEqual(cells[1, 0], ("60", "=1+1"))
        self.assertEqual(cells[2, 0], ("60", "+1-1"))
        self.assertEqual(cells[3, 0], ("60", "@SUM(1;2)"))
        self.assertEqual(cells[4, 0], ("60", "-"))
        self.assertEqual(cells[3, 2], ("60", "-1+2"))
        self.assertEqual(cells[2, 2][0], "60")
        self.assertEqual(cells[4, 2], ("60", "\ufffd=bad UTF-8"))
        numbers = {cells[place] for place in ((1, 1), (2, 1), (3, 1), (4, 1))}
        self.assertEqual(numbers, {("40", "-3"), ("40", "7"), ("40", "-0.25"), ("40", "12.5")}, "numbers stay numbers")
        document = json.loads(fetch("formulas", format="json").body.decode("utf-8"))
        self.assertEqual(document["parts"][1]["rows"][0], ["=1+1", "-3", "plain", "x", "1"],
                         "JSON stays exact")

    def test_metrics_of_every_report_pass_promtool(self):
        operations = ["counters", "clients", "objects", "info", "menu", "hostile", "formulas"]
        for operation in operations + ["random%d" % seed for seed in range(RANDOM_REPORTS)]:
            with self.subTest(operation):
                metrics = fetch(operation, format="prometheus")
                self.assertEqual((metrics.status, metrics.header("Content-Type")),
                                 (200, "text/plain; version=0.0.4; charset=utf-8"))
                self.assertIsNone(metrics.header("Content-Disposition"))
                checked = subprocess.run(["promtool", "check", "metrics"], input=metrics.body, capture_output=True,
                                         timeout=60)
                self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
                samples = [line for line in metrics.text.split("\n") if line.startswith("statwell_report_value{")]
                self.assertIn("statwell_report_samples %d\n" % len(samples), metrics.text)
        counters = fetch("counters", format="prometheus").text
        self.assertIn('statwell_report_value{operation="counters",table="Traffic by protocol, last 60 minutes",'
                      'row="http",column="Requests count"} 10231\n', counters)
        def without_duration(text):
            return "\n".join(line for line in text.split("\n") if not line.startswith("statwell_scrape_duration"))
        self.assertEqual(without_duration(fetch("", format="prometheus").text),
                         without_duration(fetch("info", format="prometheus").text),
                         "metrics of no operation are the info report's")

    def test_menu_and_passed_through_replies_stay_pages(self):
        menu = fetch("menu", format="csv")
        self.assertEqual(menu.header("Content-Type"), "text/html; charset=utf-8")
        self.assertEqual(Page(menu.text).title, "Statwell@127.0.0.1: menu")
        missing = fetch("missing", format="json")
        self.assertEqual((missing.status, missing.header("Content-Type"), missing.body), (404, "text/plain",
                                                                                          b"unknown\n"))


if __name__ == "__main__":
    web.main()
