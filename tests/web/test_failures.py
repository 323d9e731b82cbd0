"""statwell under lighttpd when the proxy cannot be reached: nothing
listening, a host name nobody knows. Names are looked up through
nss_wrapper's hosts file, and the run is in a private network
(tests/private_network.sh), so no look-up leaves the machine."""

import os
import shutil
import socket
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.web import Page  # noqa: E402

site = None
hosts_folder = None


def setUpModule():
    global site, hosts_folder
    hosts_folder = tempfile.mkdtemp(prefix="statwell-hosts-")
    hosts = os.path.join(hosts_folder, "hosts")
    with open(hosts, "w") as out:
        out.write("127.0.0.1 proxy.test\n")
    environment = web.preload_environment(web.NSS_WRAPPER_LIBRARY)
    environment.update(NSS_WRAPPER_HOSTS=hosts, NSS_WRAPPER_DISABLE_DEEPBIND="1")
    # The failures come after the list: any host and port, hostile names
    # included, may be tried.
    environment["STATWELL_PROXIES"] = "*"
    site = web.Site(web.BUILD_DIR, cgi_environment=environment)


def tearDownModule():
    log = site.close()
    shutil.rmtree(hosts_folder, True)
    web.check_clean(log)


class Unreachable(unittest.TestCase):
    def test_error_pages(self):
        # A port that is bound but not listening refuses connections, and no
        # other test can take it meanwhile.
        closed = socket.socket()
        self.addCleanup(closed.close)
        closed.bind(("127.0.0.1", 0))
        cases = [
            ("nothing listening", "127.0.0.1", closed.getsockname()[1], "connect: ", "Connection refused"),
        ]
        # A name nobody knows is last looked up for IPv6, which nss_wrapper
        # hands on to the system's resolver: only in a private network.
        if os.environ.get("TEST_PRIVATE_NETWORK") == "1":
            cases += [
                ("unknown name", "nowhere.test", site.proxy.port, "Unknown host: nowhere.test", None),
                ("hostile name", "<b>x</b>&", site.proxy.port, "Unknown host: <b>x</b>&", None),
            ]
        for tag, host, port, message, detail in cases:
            with self.subTest(tag):
                reply = site.query(host=host, port=port, user_name="m", passwd="p")
                self.assertEqual(reply.status, 502)
                page = Page(reply.text)
                self.assertEqual(page.title, "Cache Manager Error")
                self.assertIn(message, page.text)
                if detail:
                    self.assertIn(detail, page.text)
                self.assertNotIn("<b>", reply.text)

    def test_login_without_readable_key(self):
        # A second server whose CGI is pointed at a key file that is not there.
        folder = os.path.join(site.folder, "no-key")
        missing = os.path.join(folder, "absent.key")
        server = web.Lighttpd(folder, os.path.join(web.BUILD_DIR, "bin", "statwell"),
                              {"STATWELL_KEY_FILE": missing,
                               "STATWELL_PROXIES": web.proxies_setting(site.proxy.port)})
        try:
            form = web.request(server.port, "GET", site.cgi_path)
            self.assertEqual(Page(form.text).title, "Cache Manager Interface")
            menu = web.request(server.port, "GET", "%s?host=127.0.0.1&port=%d" % (
            site.cgi_path, site.proxy.port))
            self.assertEqual(Page(menu.text).title, "Statwell@127.0.0.1: menu")
            reply = web.request(server.port, "POST", site.cgi_path,
                                body="host=127.0.0.1&port=%d&user_name=m&passwd=p" % site.proxy.port,
                                headers={"Content-Type": "application/x-www-form-urlencoded"})
            page = Page(reply.text)
            self.assertEqual(reply.status, 500)
            self.assertEqual(page.title, "Cache Manager Error")
            self.assertIn(missing, page.text)
            self.assertIn(" --make-key --owner ", page.text)
        finally:
            web.check_clean(server.stop())

    def test_name_from_hosts_file_reaches_proxy(self):
        reply = site.query(host="proxy.test", port=site.proxy.port)
        self.assertEqual(reply.status, 200)
        page = Page(reply.text)
        self.assertEqual(page.title, "Statwell@proxy.test: menu")
        self.assertEqual(len(page.items), 9)


if __name__ == "__main__":
    web.main()
