"""statwell under lighttpd against a hostile stand-in proxy: whatever the
proxy sends, the browser gets a whole response from the web server, no
script of the proxy's on a statwell page, no cookie, redirect or status of
the proxy's choosing, and a passed-through page only in a sandbox; a proxy
that goes silent or never stops sending ends in an error page."""

import time
import unittest

import harness
from harness import Page

SCRIPT = b"<script>alert(1)</script>"
STEERING = (b"Set-Cookie: session=stolen\r\nLocation: http://elsewhere.test/\r\n"
            b"Refresh: 0;url=http://elsewhere.test/\r\nStatus: 302 Found\r\n")
REPLIES = {
    "bare_line_feeds": b"HTTP/1.0 200 OK\nServer: hostile\n\n" + SCRIPT + b"\n",
    "cut_in_head": b"HTTP/1.0 200 OK\r\nServer: hostile\r\n",
    "status_only": b"HTTP/1.0 200 OK",
    "nul_in_status": b"HTTP/1.0 2\x0000 OK\r\nX-Proxy: a\r\n\r\n<p>x</p>\n",
    "nul_in_header": b"HTTP/1.0 200 OK\r\nX-Proxy: a\x00b\r\n\r\nreport\n",
    "steering_200": b"HTTP/1.0 200 OK\r\n" + STEERING + b"X-Proxy: kept\r\n\r\nreport\n",
    "steering_404": b"HTTP/1.0 404 Not Found\r\n" + STEERING + b"Content-Type: text/html\r\n\r\n" + SCRIPT,
    "pass_through_cut": b"HTTP/1.0 404 Not Found\r\nX-Proxy: cut",
    "cr_in_header": b"HTTP/1.0 200 OK\r\nX-Proxy: a\rSet-Cookie: session=stolen\r\n\r\nreport\n",
    "blank_in_name": b"HTTP/1.0 200 OK\r\nX Y: z\r\nX-Proxy: kept\r\n\r\nreport\n",
    "silent": harness.SILENT,
    "endless": harness.ENDLESS,
}
STEERING_FIELDS = ("Set-Cookie", "Location", "Refresh", "Status")

site = None
proxy = None


def setUpModule():
    global site, proxy
    proxy = harness.CannedProxy(REPLIES)
    site = harness.Site(harness.BUILD_DIR, with_proxy=False, proxy_ports=[proxy.port],
                        cgi_environment={"STATWELL_IDLE_TIMEOUT": "1", "STATWELL_SPOOL_LIMIT": "4M"})


def tearDownModule():
    log = site.close()
    proxy.stop()
    harness.check_clean(log)


def fetch(operation):
    return site.query(host="127.0.0.1", port=proxy.port, operation=operation)


class HostileReplies(unittest.TestCase):
    def test_statwell_page_from_a_broken_200_reply(self):
        for operation in ("bare_line_feeds", "cut_in_head", "status_only", "nul_in_header", "steering_200",
                          "cr_in_header", "blank_in_name"):
            with self.subTest(operation):
                reply = fetch(operation)
                self.assertEqual(reply.status, 200)
                self.assertEqual(reply.header("Content-Type"), "text/html; charset=utf-8")
                self.assertNotIn(b"<script", reply.body)
                self.assertNotIn(b"Status:", reply.body)
                self.assertIn(b"</ADDRESS></BODY></HTML>\n", reply.body)
                for field in STEERING_FIELDS:
                    self.assertIsNone(reply.header(field), field)
        self.assertIn(b"&lt;script&gt;", fetch("bare_line_feeds").body)
        self.assertEqual(fetch("nul_in_header").header("X-Proxy"), "a")
        self.assertEqual(fetch("steering_200").header("X-Proxy"), "kept")
        self.assertEqual(fetch("cr_in_header").header("X-Proxy"), "a")
        self.assertEqual(fetch("blank_in_name").header("X-Proxy"), "kept")

    def test_passed_through_reply_is_whole_and_sandboxed(self):
        cases = [
            ("steering_404", 404, None),
            ("pass_through_cut", 404, "cut"),
            ("nul_in_status", 200, "a"),  # "2": no status, so the web server's own
        ]
        for operation, status, proxy_header in cases:
            with self.subTest(operation):
                reply = fetch(operation)
                self.assertEqual(reply.status, status)
                self.assertEqual(reply.header("Content-Security-Policy"), "sandbox")
                self.assertEqual(reply.header("X-Content-Type-Options"), "nosniff")
                self.assertEqual(reply.header("X-Proxy"), proxy_header)
                for field in STEERING_FIELDS:
                    self.assertIsNone(reply.header(field), field)
        self.assertEqual(fetch("steering_404").body, SCRIPT, "the document itself passes unchanged")


    def test_silent_or_endless_proxy_ends_in_an_error_page(self):
        cases = [
            ("silent", "sent nothing for 1 s (STATWELL_IDLE_TIMEOUT)"),
            ("endless", "is larger than 4194304 bytes (STATWELL_SPOOL_LIMIT)"),
        ]
        for operation, message in cases:
            with self.subTest(operation):
                start = time.monotonic()
                reply = fetch(operation)
                self.assertLess(time.monotonic() - start, 10)
                self.assertEqual(reply.status, 200)
                page = Page(reply.text)
                self.assertEqual(page.title, "Cache Manager Error")
                self.assertIn("The proxy 127.0.0.1 port %d " % proxy.port if operation == "silent" else
                              "The reply of the proxy 127.0.0.1 port %d " % proxy.port, page.text)
                self.assertIn(message, page.text)


if __name__ == "__main__":
    harness.main()
