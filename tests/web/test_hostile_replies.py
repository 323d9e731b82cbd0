"""statwell under lighttpd against a hostile stand-in proxy: whatever the
proxy sends, the browser gets a whole response from the web server, no
script of the proxy's on a statwell page, no cookie, redirect, status,
length, encoding or file of the proxy's choosing, and a passed-through page
only in a sandbox that fetches nothing; a refusal of the credentials gives
the login form again; a proxy that goes silent, never stops sending or sends a
byte now and then, or answers a status without a document, ends in an
error page. The replies and the checks are
hostile.py's, which the stock servers' test shares."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.stand_in_proxy import StandInProxy  # noqa: E402
from support import hostile  # noqa: E402

site = None
proxy = None


def setUpModule():
    global site, proxy
    proxy = StandInProxy(replies=hostile.REPLIES)
    site = web.Site(web.BUILD_DIR, with_proxy=False, proxy_ports=[proxy.port],
                    cgi_environment=dict(hostile.LIMITS))


def tearDownModule():
    log = site.close()
    proxy.stop()
    web.check_clean(log)


def fetch(operation):
    return site.query(host="127.0.0.1", port=proxy.port, operation=operation)


class HostileReplies(unittest.TestCase):
    def test_statwell_page_from_a_broken_200_reply(self):
        for operation in hostile.PAGES:
            with self.subTest(operation):
                hostile.check_page(self, operation, fetch(operation))
        self.assertIn(b"&lt;script&gt;", fetch("bare_line_feeds").body)

    def test_passed_through_reply_is_whole_and_sandboxed(self):
        for operation in hostile.PASSED:
            with self.subTest(operation):
                hostile.check_passed(self, operation, fetch(operation))
        self.assertEqual(fetch("steering_404").body, hostile.SCRIPT, "the document itself passes unchanged")

    def test_refused_credentials_give_the_login_form_again(self):
        for operation in hostile.REFUSED:
            with self.subTest(operation):
                hostile.check_refused(self, operation, fetch(operation))

    def test_silent_endless_or_trickling_proxy_ends_in_an_error_page(self):
        for operation in hostile.ERRORS:
            with self.subTest(operation):
                start = time.monotonic()
                reply = fetch(operation)
                self.assertLess(time.monotonic() - start, 10)
                hostile.check_error(self, operation, reply, proxy.port)


if __name__ == "__main__":
    web.main()
