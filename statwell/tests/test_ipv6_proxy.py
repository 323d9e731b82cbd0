#!/usr/bin/env python3
"""statwell reaching sample_proxy over IPv6: by a literal, bare or in
brackets, and by a name that has only IPv6 addresses in the test's hosts
file (ipv6_hosts). Runs under tests/private_network.sh, which puts that file
in place of the machine's; one more address, fd5a:11::1, is put on the
namespace's loopback for the name. Skipped outside the namespace.

Usage: private_network.sh ipv6_hosts test_ipv6_proxy.py STATWELL SAMPLE_PROXY
With TARGET_RUNNER set (for the Windows build: wine_run.sh), statwell runs
under it; TARGET_SYSTEM=Windows expects that platform's error numbers.
"""
import html
import os
import re
import socket
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import RUNNER, WINDOWS, stop_process  # noqa: E402

STATWELL = SAMPLE_PROXY = None
REFUSED = "(10061) Connection refused" if WINDOWS else "(111) Connection refused"
NAMED_ADDRESS = "fd5a:11::1"  # the address of v6only.test and both.test
MANAGER, PASSWORD = "manager", "pa$$ word"


def ipv6_loopback_works():
    try:
        with socket.socket(socket.AF_INET6) as probe:
            probe.bind(("::1", 0))
        return True
    except OSError:
        return False


def links_of(page):
    """The query parameters of every link in a page, in page order."""
    return [dict(urllib.parse.parse_qsl(urllib.parse.urlsplit(html.unescape(href)).query, keep_blank_values=True))
            for href in re.findall(r'(?i)href="([^"]*)"', page)]


@unittest.skipUnless(os.environ.get("TEST_PRIVATE_NETWORK") == "1", "needs the private network namespace")
@unittest.skipUnless(ipv6_loopback_works(), "IPv6 is off on loopback")
class Ipv6Proxy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        subprocess.run(["ip", "address", "add", NAMED_ADDRESS + "/128", "dev", "lo"], check=True)
        cls.folder = tempfile.TemporaryDirectory()
        cls.key = os.path.join(cls.folder.name, "token.key")
        with open(os.open(cls.key, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as file:
            file.write(os.urandom(32))
        cls.proxies = []
        cls.loopback_port = cls.start_proxy("::1")
        cls.named_port = cls.start_proxy(NAMED_ADDRESS)

    @classmethod
    def start_proxy(cls, address):
        process = subprocess.Popen([SAMPLE_PROXY, "--address", address, "--port", "0", "--manager", MANAGER,
                                    "--password", PASSWORD], stdout=subprocess.PIPE, text=True)
        cls.proxies.append(process)
        return int(process.stdout.readline())

    @classmethod
    def tearDownClass(cls):
        for process in cls.proxies:
            stop_process(process)
            process.stdout.close()
        cls.folder.cleanup()

    def listed_proxies(self):
        """STATWELL_PROXIES for the two proxies under the names the tests give them."""
        loopback, named = self.loopback_port, self.named_port
        return ("[::1]:%d [0:0:0:0:0:0:0:1]:%d loopback6.test:%d, v6only.test:%d both.test:%d"
                % (loopback, loopback, loopback, named, named))

    def run_statwell(self, query=None, body=None, proxies=None):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SCRIPT_NAME": "/cgi-bin/statwell",
               "STATWELL_KEY_FILE": self.key, "STATWELL_PROXIES": proxies or self.listed_proxies()}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "WINEPREFIX"):
            if name in os.environ:
                env[name] = os.environ[name]
        if body is not None:
            env.update(REQUEST_METHOD="POST", CONTENT_LENGTH=str(len(body)))
        else:
            env["QUERY_STRING"] = query
        done = subprocess.run(RUNNER + [STATWELL], input=body or b"", env=env, capture_output=True, timeout=30)
        # statwell's lines for the error log, without their time and client
        self.log = re.sub(r"(?m)^statwell: \S+Z - ", "statwell: ", done.stderr.decode("latin-1"))
        return done.returncode, done.stdout.decode("latin-1")

    def test_hosts_reached_over_ipv6_or_not(self):
        menu, refused = "<TITLE>Statwell@%s: menu</TITLE>", "<P>\nconnect: %s\n</P>" % REFUSED
        not_listed = ("<P>\nstatwell may not contact %s port %d: it is not among the proxies that STATWELL_PROXIES "
                      "names.\n</P>")
        cases = [  # (tag, host, port, STATWELL_PROXIES or None for the listed names, exit status, text on the page)
            ("bare literal", "::1", self.loopback_port, None, 0, menu % "::1"),
            ("bracketed literal", "[::1]", self.loopback_port, None, 0, menu % "[::1]"),
            ("literal in full", "0:0:0:0:0:0:0:1", self.loopback_port, None, 0, menu % "0:0:0:0:0:0:0:1"),
            ("name with an IPv6 address only", "v6only.test", self.named_port, None, 0, menu % "v6only.test"),
            ("name with an IPv4 address too: IPv4 wins", "both.test", self.named_port, None, 1, refused),
            ("::1 in the hosts file is 127.0.0.1 to the IPv4 look-up", "loopback6.test", self.loopback_port, None, 1,
             refused),
            ("unbalanced bracket: not listed", "[::1", self.loopback_port, None, 1,
             not_listed % ("[::1", self.loopback_port)),
            ("brackets around IPv4: not the address listed", "[127.0.0.1]", self.loopback_port,
             "127.0.0.1:%d" % self.loopback_port, 1, not_listed % ("[127.0.0.1]", self.loopback_port)),
            ("unbalanced bracket, any proxy: no literal, no name", "[::1", self.loopback_port, "*", 1,
             "<P>\nUnknown host: [::1\n</P>"),
            ("brackets around IPv4, any proxy: no literal, no name", "[127.0.0.1]", self.loopback_port, "*", 1,
             "<P>\nUnknown host: [127.0.0.1]\n</P>"),
        ]
        for tag, host, port, proxies, status, text in cases:
            with self.subTest(tag):
                got_status, page = self.run_statwell(query=urllib.parse.urlencode({"host": host, "port": port}),
                                                     proxies=proxies)
                self.assertEqual(got_status, status, page)
                self.assertIn(text, page)
                reason = text.split("\n")[1] if status else None
                self.assertEqual(self.log, "statwell: error page: %s (proxy %s:%d)\n" % (reason, host, port)
                                 if status else "")

    def test_link_round_trip_keeps_the_host_and_the_credentials(self):
        for host in ["[::1]", "::1"]:
            with self.subTest(host):
                body = urllib.parse.urlencode({"host": host, "port": self.loopback_port, "user_name": MANAGER,
                                               "passwd": PASSWORD}).encode()
                status, page = self.run_statwell(body=body)
                self.assertEqual(status, 0, page)
                link = next(l for l in links_of(page) if l.get("operation") == "clients")
                self.assertEqual((link["host"], link["port"]), (host, str(self.loopback_port)))
                # The protected report needs the credentials, which come
                # back only in the token made for this host.
                status, page = self.run_statwell(query=urllib.parse.urlencode(link))
                self.assertEqual(status, 0, page)
                self.assertIn("<TITLE>Statwell@%s: clients</TITLE>" % host, page)
                self.assertIn(">alice</td>", page)
                self.assertEqual(self.log, "")
                # The token holds the host text as typed: the other spelling
                # of the same address does not get the credentials.
                link["host"] = "::1" if host == "[::1]" else "[::1]"
                status, page = self.run_statwell(query=urllib.parse.urlencode(link))
                self.assertEqual(status, 0, page)
                self.assertIn("Your session has ended", page)
                self.assertEqual(self.log, "statwell: token refused: made for another host (proxy %s:%d)\n"
                                 % (link["host"], self.loopback_port))


if __name__ == "__main__":
    STATWELL, SAMPLE_PROXY = sys.argv.pop(1), sys.argv.pop(1)
    unittest.main(verbosity=2)
