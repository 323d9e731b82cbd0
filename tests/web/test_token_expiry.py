"""A token is good for three hours. The later run is a CGI whose clock
libfaketime sets ahead (LD_PRELOAD through lighttpd's environment), so
statwell itself needs no way to fake its time."""

import datetime
import email.utils
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.web import Page, link_parameters  # noqa: E402

site = None


def setUpModule():
    global site
    site = web.Site(web.BUILD_DIR)


def tearDownModule():
    log = site.close()
    web.check_clean(log)


class Expiry(unittest.TestCase):
    def later_server(self, offset):
        """A second lighttpd, same statwell and key, clock offset seconds ahead."""
        folder = os.path.join(site.folder, "later%d" % offset)
        environment = web.preload_environment(web.FAKETIME_LIBRARY)
        environment.update(FAKETIME="+%d" % offset, STATWELL_KEY_FILE=site.key_file,
                           STATWELL_PROXIES=web.proxies_setting(site.proxy.port))
        server = web.Lighttpd(folder, os.path.join(web.BUILD_DIR, "bin", "statwell"), environment)
        self.addCleanup(self.check_log, server)
        return server

    def check_log(self, server):
        web.check_clean(server.stop())

    def test_token_lifetime(self):
        menu = Page(site.login().text)
        link = next(hrefs[-1] for _, _, hrefs in menu.items
                    if link_parameters(hrefs[-1])["operation"] == "clients")
        cases = [("still valid", 10700, 200), ("expired", 10805, 200)]
        for tag, offset, status in cases:
            with self.subTest(tag):
                server = self.later_server(offset)
                reply = web.request(server.port, "GET", link)
                self.assertEqual(reply.status, status, reply.text)
                if tag == "still valid":
                    # The clock really was ahead: the footer tells the run's time.
                    stamp = re.search(r"Generated (.*?), by", Page(reply.text).text).group(1)
                    shown = email.utils.parsedate_to_datetime(stamp)
                    ahead = shown - datetime.datetime.now(datetime.timezone.utc)
                    self.assertAlmostEqual(ahead.total_seconds(), offset, delta=120)
                else:
                    # The session has ended: the login form, filled in.
                    form = Page(reply.text)
                    self.assertEqual(form.title, "Cache Manager Interface")
                    self.assertIn("Your session has ended (expired, logged out, or made for another proxy); log in again.",
                                  form.text)
                    self.assertEqual(form.inputs["host"], ("text", "127.0.0.1"))
                    self.assertEqual(form.inputs["port"], ("text", str(site.proxy.port)))
                    self.assertEqual(form.inputs["user_name"], ("text", web.MANAGER))


if __name__ == "__main__":
    web.main()
