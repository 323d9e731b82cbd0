"""Reports as Prometheus metrics (format=prometheus) under lighttpd:
promtool accepts the exposition of every sample report and of the hostile
report, every line parses and no two samples share a label set; the
numbers carry the labels of their table, row and column. A proxy that
cannot be read is data (statwell_up 0, statwell_error with its cause) and
statwell's own refusals keep their status; the Basic credentials that
lighttpd hands over as HTTP_AUTHORIZATION open a protected report, and a
wrong password is cause "refused"."""

import base64
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.stand_in_proxy import StandInProxy  # noqa: E402

site = None
proxy = None
closed_port = None
SAMPLES = os.path.join(web.SOURCE_DIR, "samples", "reports")
HOSTILE = os.path.join(web.SOURCE_DIR, "statwell", "tests", "hostile_report.txt")
PROMTOOL = shutil.which("promtool")
CONTENT_TYPE = "text/plain; version=0.0.4; charset=utf-8"
# A sample line: the name, labels whose values hold escapes only of \\, \"
# and \n, and a float.
LABEL = r'[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\[\\"n])*"'
SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(\{%s(?:,%s)*\})? (\S+)$' % (LABEL, LABEL))
DUPLICATES = (b"HTTP/1.0 200 OK\r\n\r\nTwice\nName\tValue\nsame\t1\nsame\t2\nsame:\t3\nother\t4 KB\nother\t5\n"
              b"Twice\nName\tValue\nsame\t6\n")


def reply_of(path):
    with open(path, "rb") as report:
        return b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + report.read()


def setUpModule():
    global site, proxy, closed_port
    replies = {name: reply_of(os.path.join(SAMPLES, name + ".txt"))
               for name in ("menu", "counters", "clients", "objects", "info", "storedir", "config")}
    replies["hostile"] = reply_of(HOSTILE)
    replies["twice"] = DUPLICATES
    replies["many"] = (b"HTTP/1.0 200 OK\r\n\r\nMany\nName\tValue\n"
                       + b"".join(b"r%d\t%d\n" % (i, i) for i in range(17000)) + b"r5\t7\nr5\t8\n")
    replies["missing"] = b"HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\nunknown\n"
    proxy = StandInProxy(replies=replies)
    closed_port = web.free_port()
    site = web.Site(web.BUILD_DIR, proxy_ports=[proxy.port, closed_port])


def tearDownModule():
    log = site.close()
    proxy.stop()
    web.check_clean(log)


def scrape(operation=None, headers=None, **more):
    parameters = dict(format="prometheus", host="127.0.0.1", port=str(proxy.port))
    parameters.update(more)
    if operation is not None:
        parameters["operation"] = operation
    path = site.cgi_path + "?" + "&".join("%s=%s" % item for item in parameters.items())
    return web.request(site.server.port, "GET", path, headers=headers)


def samples(text):
    """The exposition's samples as (name, labels, value), every line checked."""
    found = []
    for line in text.splitlines():
        if line.startswith("# HELP ") or line.startswith("# TYPE "):
            continue
        match = SAMPLE.match(line)
        assert match, "not an exposition line: %r" % line
        float(match.group(3))
        labels = tuple(re.findall(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"', match.group(2) or ""))
        found.append((match.group(1), labels, match.group(3)))
    return found


def value_of(found, **labels):
    for name, pairs, value in found:
        if name == "statwell_report_value" and all(item in pairs for item in labels.items()):
            return value
    return None


class Metrics(unittest.TestCase):
    def check(self, response):
        self.assertEqual(response.status, 200)
        self.assertEqual(response.header("Content-Type"), CONTENT_TYPE)
        found = samples(response.text)
        series = [(name, labels) for name, labels, _ in found]
        self.assertEqual(len(series), len(set(series)), "a label set written twice")
        if PROMTOOL:
            checked = subprocess.run([PROMTOOL, "check", "metrics"], input=response.body, capture_output=True)
            self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        return found

    def test_every_report_is_a_valid_exposition(self):
        for operation in ("menu", "counters", "clients", "objects", "info", "storedir", "config", "hostile"):
            with self.subTest(operation):
                found = self.check(scrape(operation))
                self.assertIn(("statwell_up", (), "1"), found)
                count = sum(1 for name, _, _ in found if name == "statwell_report_value")
                self.assertIn(("statwell_report_samples", (), str(count)), found)

    def test_numbers_carry_their_table_row_and_column(self):
        found = self.check(scrape("counters"))
        self.assertEqual(value_of(found, operation="counters", table="Traffic by protocol, last 60 minutes",
                                  row="https", column="Kilobytes in"), "11002")
        # A table without header rows names its columns by number, the
        # label column being 1; signed numbers stay as written.
        self.assertEqual(value_of(found, table="Resource use (no header row)", row="1", column="3"), "+7")
        found = self.check(scrape("hostile"))
        # Header cells above a column are joined: "Name" spans the first
        # two columns, "second" is the second column's own.
        self.assertEqual(value_of(found, row="key", column="Name second"), "12.5")
        self.assertEqual(value_of(found, row="key", column="Age"), "+4")

    def test_a_label_set_met_again_gets_an_index(self):
        found = self.check(scrape("twice"))
        same = [(dict(labels).get("index"), value) for name, labels, value in found
                if dict(labels).get("row") == "same"]
        # The index is the sample's place among the report's samples.
        self.assertEqual(same, [(None, "1"), ("2", "2"), ("3", "3"), ("6", "6")])
        self.assertEqual(value_of(found, row="other", unit="KB"), "4")
        self.assertEqual(value_of(found, row="other", column="Value", index="2"), None)

    def test_past_the_remembered_label_sets_every_sample_gets_its_index(self):
        found = self.check(scrape("many"))
        r5 = [(dict(labels).get("index"), value) for name, labels, value in found if dict(labels).get("row") == "r5"]
        self.assertEqual(r5, [(None, "5"), ("17001", "7"), ("17002", "8")])

    def test_the_proxys_failure_is_data(self):
        cases = [
            ("connect", dict(port=str(closed_port))),
            ("status", dict(operation="missing")),
        ]
        for cause, parameters in cases:
            with self.subTest(cause):
                response = scrape(**parameters)
                found = self.check(response)
                self.assertIn(("statwell_up", (), "0"), found)
                self.assertIn(("statwell_error", (("cause", cause),), "1"), found)

    def test_statwell_refusals_keep_their_status(self):
        response = scrape(port="2")  # a proxy that STATWELL_PROXIES does not name
        self.assertEqual(response.status, 403)
        self.assertEqual(response.header("Content-Type"), "text/plain; charset=utf-8")
        self.assertIn("STATWELL_PROXIES", response.text)
        bad = scrape("clients", headers={"Authorization": "Basic !!!"})
        self.assertEqual(bad.status, 400)

    def test_basic_credentials_open_a_protected_report(self):
        site_proxy = site.proxy.port

        def basic(password):
            token = base64.b64encode(("%s:%s" % (web.MANAGER, password)).encode()).decode()
            path = site.cgi_path + "?format=prometheus&host=127.0.0.1&port=%d&operation=clients" % site_proxy
            return web.request(site.server.port, "GET", path, headers={"Authorization": "Basic " + token})

        found = self.check(basic(web.PASSWORD))
        self.assertIn(("statwell_up", (), "1"), found)
        self.assertTrue(any(name == "statwell_report_value" for name, _, _ in found))
        found = self.check(basic("wrong"))
        self.assertIn(("statwell_error", (("cause", "refused"),), "1"), found)
        # Without credentials the protected report is refused too.
        found = self.check(web.request(
        site.server.port, "GET",
        site.cgi_path + "?format=prometheus&host=127.0.0.1&port=%d&operation=clients" % site_proxy))
        self.assertIn(("statwell_error", (("cause", "refused"),), "1"), found)


if __name__ == "__main__":
    web.main()
