#!/usr/bin/env python3
"""statwell run as a CGI program, the way a web server runs it, against a
small fake proxy on 127.0.0.1 that records each request and answers
canned bytes, and against sample_proxy when SAMPLE_PROXY names it.

Usage: test_statwell_cgi.py PATH-TO-STATWELL

With TARGET_RUNNER set (for the Windows build: "wine"), statwell runs
under it; TARGET_SYSTEM=Windows expects that platform's error numbers and
program name. Tests that need LD_PRELOAD helpers or resource limits cannot
act on such a process and are skipped.
"""
import base64
import contextlib
import hashlib
import html
import os
import pwd
import re
import resource
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from support import RUNNER, WINDOWS, free_port, stop_process  # noqa: E402
from support.stand_in_proxy import StandInProxy  # noqa: E402

STATWELL = None
SAMPLE_PROXY = os.environ.get("SAMPLE_PROXY")
# The program's name in its footer: argv[0] after its last separator.
PROGRAM_NAME = "statwell.exe" if WINDOWS else "statwell"
CONNECTION_REFUSED = "(10061) Connection refused" if WINDOWS else "(111) Connection refused"
CONNECTION_RESET = "(10054) Connection reset by peer" if WINDOWS else "(104) Connection reset by peer"
NSS_WRAPPER = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so"
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
SOURCE = os.path.dirname(os.path.abspath(__file__))


def sha256_base64(data):
    return base64.b64encode(hashlib.sha256(data).digest()).decode()


def source_sha256(name):
    """The hash of a file of statwell's sources, as a policy names it."""
    with open(os.path.join(os.path.dirname(SOURCE), "pages", name), "rb") as source:
        return sha256_base64(source.read())


# The header lines after the Content-Type line of every page of statwell's own.
PAGE_HEADERS = ("Cache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n"
                "X-Content-Type-Options: nosniff\r\nContent-Security-Policy: default-src 'none'; "
                "form-action 'self'; frame-ancestors 'none'; base-uri 'none'; style-src 'sha256-%s'; "
                "script-src 'sha256-%s'\r\n" % (source_sha256("page_style.css"), source_sha256("sort_tables.js")))

MENU_REPLY = (b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n"
              b" info\tGeneral Runtime Information\t\n"
              b" config\tCurrent Configuration\tprotected\n")
REPORT_REPLY = (b"HTTP/1.0 200 OK\r\nServer: fake\r\n\r\n"
                b"Connection information:\n"
                b"Name\tCount\n"
                b"clients\t12\n"
                b"done\n")


# What the last run wrote to standard error: the web server's error log,
# each line's time and client address taken out once they were checked.
last_log = ""
# The client address every run is given, as a web server gives it.
CLIENT = "192.0.2.10"
LOG_LINE = re.compile(r"statwell: (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ) (\S+) (.*)")


def without_prefixes(log):
    """The log with each line's "TIME CLIENT " checked and taken out."""
    lines = []
    for line in log.splitlines(keepends=True):
        match = LOG_LINE.match(line)
        if not match or match.group(2) != CLIENT:
            raise AssertionError("a log line without its time and client: %r" % line)
        lines.append("statwell: " + match.group(3) + line[match.end():])
    return "".join(lines)


def page_status(page):
    """The status a web server gives the page: its "Status:" line, or 200."""
    head = page.split("\r\n\r\n", 1)[0]
    match = re.match(r"Status: (\d+ [^\r\n]*)\r\n", head)
    return match.group(1) if match else "200 OK"


def listing(*ports):
    """STATWELL_PROXIES for the loopback address's ports, under the names
    the tests give it."""
    return " ".join("%s:%d" % (host, port) for port in sorted(ports) for host in ("127.0.0.1", "localhost"))


# STATWELL_PROXIES for a run: the fake proxies that run (the default).
RUNNING = object()


def run_statwell(query=None, body=None, method=None, key=None, preload=(), extra=None, content_length=None,
                 program=None, file_size_limit=None, script_name="/cgi-bin/statwell", args=(), cgi=True,
                 run_as=None, watch=None, proxies=RUNNING):
    """Runs statwell as a CGI (without SCRIPT_NAME when script_name is
    None; from a terminal, without GATEWAY_INTERFACE, when cgi is false;
    as the user and group run_as when given); gives (exit status, output text) and
    keeps its standard error in last_log. watch, when given, is called with
    the running process. proxies is STATWELL_PROXIES (None: unset); by
    default the fake proxies that run."""
    global last_log
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "REMOTE_ADDR": CLIENT}
    if cgi:
        env["GATEWAY_INTERFACE"] = "CGI/1.1"
    for name in ("WINEPREFIX", "WINEDEBUG", "WINEARCH"):
        if name in os.environ:
            env[name] = os.environ[name]
    if script_name is not None:
        env["SCRIPT_NAME"] = script_name
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    if preload:
        env["LD_PRELOAD"] = ":".join(preload)
        # The sanitizer runtime need not come first when a helper is preloaded.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
    if key is not None:
        env["STATWELL_KEY_FILE"] = key
    if proxies is RUNNING:
        proxies = listing(*StandInProxy.running)
    if proxies is not None:
        env["STATWELL_PROXIES"] = proxies
    if query is not None:
        env["QUERY_STRING"] = query
    if method is not None:
        env["REQUEST_METHOD"] = method
    if body is not None:
        env["CONTENT_LENGTH"] = str(len(body)) if content_length is None else content_length
    elif content_length is not None:
        env["CONTENT_LENGTH"] = content_length
    env.update(extra or {})

    def limit_file_size():
        # Writing past the limit then fails with EFBIG instead of a signal.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_size_limit, file_size_limit))

    command = RUNNER + [program or STATWELL, *args]
    if run_as:
        command = ["setpriv", "--reuid=" + run_as[0], "--regid=" + run_as[1], "--clear-groups"] + command
    process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, preexec_fn=limit_file_size if file_size_limit else None)
    outputs = []
    talk = threading.Thread(target=lambda: outputs.append(
        process.communicate(input=body if body is not None else b"", timeout=30)))
    talk.start()
    if watch:
        watch(process)
    talk.join()
    if not outputs:
        stop_process(process)
        raise AssertionError("statwell did not finish within 30 s")
    # A run from a terminal (--make-key) writes its lines plainly; a CGI run
    # begins each with its time and client.
    log = outputs[0][1].decode("latin-1")
    last_log = without_prefixes(log) if cgi else log
    return process.returncode, outputs[0][0].decode("latin-1")


def html_text(text):
    """The text as statwell's pages write it."""
    return (text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")
            .replace("'", "&#39;"))


def windows_account():
    """DOMAIN\\name of the account statwell.exe runs as under Wine: the
    machine's name (as Wine gives it, upper case and at most 15
    characters) and the user's."""
    return "%s\\%s" % (socket.gethostname().split(".")[0].upper()[:15], os.environ.get("USER", "root"))


def links_of(page):
    """The query parameters of every link in a page, in page order."""
    found = []
    for href in re.findall(r'(?i)href="([^"]*)"', page):
        query = urllib.parse.urlsplit(html.unescape(href)).query
        found.append(dict(urllib.parse.parse_qsl(query, keep_blank_values=True)))
    return found


def basic_of(request):
    """The credentials of the Authorization header, or None."""
    match = re.search(rb"\r\nAuthorization: Basic (\S+)\r\n", request)
    return base64.b64decode(match.group(1)).decode("latin-1") if match else None


def wine_environment(name):
    """The value of name in the Wine user's environment settings."""
    out = subprocess.run(RUNNER + ["reg", "query", "HKCU\\Environment", "/v", name], capture_output=True,
                         check=True, timeout=30).stdout.decode("utf-8", "replace")
    for line in out.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[0] == name:
            return fields[2].strip()
    raise AssertionError(f"no {name} in HKCU\\Environment: {out}")


def set_wine_environment(name, value):
    subprocess.run(RUNNER + ["reg", "add", "HKCU\\Environment", "/v", name, "/d", value, "/f"],
                   capture_output=True, check=True, timeout=30)


class StatwellCgi(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.key = self.make_key("token.key")
        self.proxy = None

    def tearDown(self):
        if self.proxy:
            self.proxy.stop()
        self.folder.cleanup()

    def make_key(self, name, size=32):
        path = os.path.join(self.folder.name, name)
        with open(path, "wb") as file:
            file.write(os.urandom(size))
        os.chmod(path, 0o600)
        return path

    def start_proxy(self, reply=MENU_REPLY, **options):
        self.proxy = StandInProxy(reply=reply, **options)
        return self.proxy

    def login(self, password="pa$$ word", user="manager", host="127.0.0.1", preload=(), extra=None):
        """A POST of the login form; gives the page."""
        body = urllib.parse.urlencode({"host": host, "port": self.proxy.port, "user_name": user,
                                       "passwd": password}).encode()
        status, page = run_statwell(body=body, method="POST", key=self.key, preload=preload, extra=extra)
        self.assertEqual(status, 0, page)
        self.assertEqual(last_log, "")
        return page

    def follow(self, page, operation="info", host=None, key=None, preload=(), extra=None, change=None, to=None,
               session_ends=False):
        """Follows the page's link for the operation, as a browser would,
        with the host or token changed if asked, or the port changed to
        the proxy to; gives the next request. With session_ends, the token
        must be refused: the login form comes back, filled in, and the
        proxy is not asked."""
        link = next(l for l in links_of(page) if l.get("operation") == operation)
        if host is not None:
            link["host"] = host
        if change:
            link["auth"] = change(link["auth"])
        proxy = to or self.proxy
        link["port"] = str(proxy.port)
        before = len(proxy.requests)
        status, answer = run_statwell(query=urllib.parse.urlencode(link), key=key or self.key, preload=preload,
                                      extra=extra)
        self.assertEqual(status, 0)
        if session_ends:
            self.assertEqual(len(proxy.requests), before)
            self.assertEqual(page_status(answer), "200 OK")
            self.assertIn("<P CLASS=\"notice\">Your session has ended (expired, logged out, or made for another proxy); "
                          "log in again.</P>\n<FORM ", answer)
            for name, marks in (("host", ""), ("port", ""), ("user_name", 'AUTOCOMPLETE="username" ')):
                self.assertRegex(answer, '<INPUT NAME="%s" %sSIZE=30 VALUE="%s"(?: LIST="[a-z]+")?>'
                                 % (name, re.escape(marks), re.escape(html.escape(link[name]))))
            return None
        self.assertEqual(len(proxy.requests), before + 1)
        return proxy.requests[-1]

    def test_no_request_gives_the_login_form_and_status_1(self):
        status, page = run_statwell(key=self.key)
        self.assertEqual(status, 1)
        self.assertTrue(page.startswith("Content-type: text/html; charset=utf-8\r\n" + PAGE_HEADERS +
                                        "\r\n<HTML><HEAD><TITLE>Cache Manager Interface"))
        self.assertIn('<FORM METHOD="POST" ACTION="/cgi-bin/statwell">', page)
        self.assertIn("by %s/" % PROGRAM_NAME, page, "program name cut after the last separator")
        for tag, script_name, action in [("no SCRIPT_NAME: the built-in path", None, "/cgi-bin/statwell.cgi"),
                                         ("an empty SCRIPT_NAME stays empty", "", "")]:
            with self.subTest(tag):
                status, page = run_statwell(key=self.key, script_name=script_name)
                self.assertIn('<FORM METHOD="POST" ACTION="%s">\n' % action, page)

    def test_style_and_script_are_what_the_policy_names(self):
        # The hashes the build put in the policy, against hashlib's of the
        # very bytes the page holds.
        proxy = self.start_proxy(reply=REPORT_REPLY)
        status, page = run_statwell(query="host=127.0.0.1&port=%d&operation=info" % proxy.port, key=self.key)
        self.assertEqual(status, 0)
        raw = page.encode("latin-1")
        policy = re.search(rb"\r\nContent-Security-Policy: ([^\r]*)\r\n", raw).group(1).decode()
        styles = re.findall(rb"<style>(.*?)</style>", raw, re.S)
        scripts = re.findall(rb"<script>(.*?)</script>", raw, re.S)
        self.assertEqual((len(styles), len(scripts)), (1, 1))
        self.assertIn("style-src 'sha256-%s'" % sha256_base64(styles[0]), policy)
        self.assertIn("script-src 'sha256-%s'" % sha256_base64(scripts[0]), policy)
        self.assertEqual(policy.count("sha256-"), 2, "nothing else may run")

    def test_post_body_is_decoded_and_sent_as_basic_credentials(self):
        proxy = self.start_proxy()
        page = self.login()
        self.assertEqual(proxy.requests[0].split(b"\r\n")[0], b"GET cache_object://127.0.0.1/ HTTP/1.0")
        self.assertEqual(basic_of(proxy.requests[0]), "manager:pa$$ word")
        self.assertIn(b"\r\nProxy-Authorization: Basic ", proxy.requests[0])
        self.assertTrue(proxy.requests[0].endswith(b"\r\n\r\n"))
        self.assertIn("<LI type=\"disk\">", page)
        self.assertNotIn("pa$$", page)
        self.assertNotIn("pa%24%24", page)
        # The token seals the password: nothing of it shows, not even in Base64.
        token = links_of(page)[0]["auth"]
        self.assertNotIn(base64.b64encode(b"pa$$").decode()[:4], token)

    def test_post_body_bytes_pass_unchanged(self):
        # A carriage return and a ^Z, which a text-mode standard input would
        # drop or take as the end of the input.
        proxy = self.start_proxy()
        body = b"host=127.0.0.1&port=%d&user_name=m&passwd=a\r\nb\x1ac" % proxy.port
        status, page = run_statwell(body=body, method="POST", key=self.key)
        self.assertEqual(status, 0, page)
        self.assertEqual(basic_of(proxy.requests[0]), "m:a\r\nb\x1ac")

    def test_post_against_query_string(self):
        proxy = self.start_proxy(reply=REPORT_REPLY)
        query = urllib.parse.urlencode({"port": proxy.port, "host": "127.0.0.1", "operation": "from_query"})
        body = urllib.parse.urlencode({"port": proxy.port, "host": "127.0.0.1", "operation": "from_body"}).encode()
        cases = [
            ("POST uses the body", dict(method="POST", body=body), b"/from_body "),
            ("lower-case post too", dict(method="post", body=body), b"/from_body "),
            ("POST of length 0 uses the query", dict(method="POST", body=b"", content_length="0"), b"/from_query "),
            ("GET ignores a body", dict(method="GET", body=body), b"/from_query "),
        ]
        for tag, options, expected in cases:
            with self.subTest(tag):
                status, _ = run_statwell(query=query, key=self.key, **options)
                self.assertEqual(status, 0)
                self.assertIn(expected, proxy.requests[-1].split(b"\r\n")[0])

    def test_short_body_and_oversized_length(self):
        proxy = self.start_proxy(reply=REPORT_REPLY)
        body = ("host=127.0.0.1&port=%d&operation=short" % proxy.port).encode()
        status, _ = run_statwell(method="POST", body=body, content_length="5000", key=self.key)
        self.assertEqual(status, 0)
        self.assertIn(b"/short HTTP/1.0", proxy.requests[-1])
        status, page = run_statwell(method="POST", body=body, content_length="65537", key=self.key)
        self.assertEqual(status, 1)
        self.assertIn("Cache Manager Error", page)
        self.assertIn("larger than 65536 bytes", page)
        self.assertEqual(page_status(page), "413 Content Too Large")
        self.assertEqual(last_log, "statwell: error page: The request body is larger than 65536 bytes.\n")
        self.assertEqual(len(proxy.requests), 1)

    def test_content_length_is_digits_only(self):
        proxy = self.start_proxy(reply=REPORT_REPLY)
        body = ("host=127.0.0.1&port=%d&operation=body" % proxy.port).encode()
        for length in ("40x", "+%d" % len(body), " %d" % len(body), "-1", "abc", ""):
            with self.subTest(length=length):
                status, page = run_statwell(method="POST", body=body, content_length=length, key=self.key)
                self.assertEqual(status, 1)
                self.assertEqual(page_status(page), "400 Bad Request")
                message = "The request&#39;s CONTENT_LENGTH &quot;%s&quot; is no length: it must be digits only." % length
                self.assertIn("<P>\n%s\n</P>" % message, page)
                self.assertEqual(last_log, "statwell: error page: The request's CONTENT_LENGTH \"%s\" is no length: "
                                           "it must be digits only.\n" % length)
        self.assertEqual(proxy.requests, [])
        # Without the variable a POST has no body, as before: the query counts.
        query = "host=127.0.0.1&port=%d&operation=query" % proxy.port
        status, _ = run_statwell(method="POST", query=query, key=self.key)
        self.assertEqual(status, 0)
        self.assertIn(b"/query HTTP/1.0", proxy.requests[-1])

    def test_a_body_that_never_comes_gets_408(self):
        proxy = self.start_proxy(reply=REPORT_REPLY)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "GATEWAY_INTERFACE": "CGI/1.1", "REMOTE_ADDR": CLIENT,
               "REQUEST_METHOD": "POST", "CONTENT_LENGTH": "1000", "STATWELL_KEY_FILE": self.key,
               "STATWELL_IDLE_TIMEOUT": "1", "STATWELL_PROXIES": "127.0.0.1:%d" % proxy.port}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "WINEPREFIX", "WINEDEBUG", "WINEARCH"):
            if name in os.environ:
                env[name] = os.environ[name]
        # 40 bytes of the 1000, and standard input held open.
        process = subprocess.Popen(RUNNER + [STATWELL], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        start = time.monotonic()
        process.stdin.write((b"host=127.0.0.1&port=%d&operation=x" % proxy.port).ljust(40, b"&"))
        process.stdin.flush()
        # Should it wait for ever, it is stopped; the checks below then fail.
        stopper = threading.Timer(20, stop_process, args=(process,))
        stopper.start()
        try:
            out, log = process.stdout.read(), process.stderr.read()
        finally:
            stopper.cancel()
            process.stdin.close()
            process.wait(10)
            process.stdout.close()
            process.stderr.close()
        self.assertLess(time.monotonic() - start, 10)
        self.assertEqual(process.returncode, 1)
        page = out.decode("latin-1")
        self.assertEqual(page_status(page), "408 Request Timeout")
        self.assertIn("<P>\nThe request body did not come whole: 40 of its 1000 bytes came within 1 s "
                      "(STATWELL_IDLE_TIMEOUT).\n</P>", page)
        self.assertEqual(without_prefixes(log.decode("latin-1")),
                         "statwell: error page: The request body did not come whole: 40 of its 1000 bytes came "
                         "within 1 s (STATWELL_IDLE_TIMEOUT).\n")
        self.assertEqual(proxy.requests, [])

    def test_token_round_trip(self):
        proxy = self.start_proxy()
        page = self.login()
        first = proxy.requests[0]
        request = self.follow(page)
        self.assertEqual(request.split(b"\r\n")[0], b"GET cache_object://127.0.0.1/info HTTP/1.0")
        self.assertEqual(basic_of(request), basic_of(first))
        self.assertEqual(self.follow(page, host="127.0.0.1").split(b"\r\n")[2:], first.split(b"\r\n")[2:])
        # Every byte of name and password comes back, bars and percent signs too.
        for user, password in [("m|n", "a|b"), ("%7C", "%|%25 |")]:
            with self.subTest(password):
                page = self.login(user=user, password=password)
                self.assertEqual(basic_of(self.follow(page)), user + ":" + password)

    def test_token_refusals(self):
        proxy = self.start_proxy()
        page = self.login(host="LocalHost")
        other_key = self.make_key("other.key")

        def one_changed(token):
            middle = len(token) // 2
            return token[:middle] + ("A" if token[middle] != "A" else "B") + token[middle + 1:]

        self.assertEqual(basic_of(self.follow(page, host="localhost")), "manager:pa$$ word",
                         "host compared ignoring case")
        self.assertEqual(last_log, "")
        other = StandInProxy(reply=MENU_REPLY)
        self.addCleanup(other.stop)
        unopened = "it does not open (damaged, or sealed under another key)"
        cases = [
            ("another host", dict(host="127.0.0.1"), "made for another host", "127.0.0.1", proxy),
            ("another port of the same host", dict(host="localhost", to=other), "made for another port", "localhost",
             other),
            ("changed by one character", dict(change=one_changed), unopened, "LocalHost", proxy),
            ("last character changed", dict(change=lambda t: t[:-1] + ("A" if t[-1] != "A" else "B")), unopened,
             "LocalHost", proxy),
            ("cut", dict(change=lambda t: t[:-4]), unopened, "LocalHost", proxy),
            ("under another key", dict(key=other_key), unopened, "LocalHost", proxy),
        ]
        token = links_of(page)[0]["auth"]
        for tag, options, reason, host, reached in cases:
            with self.subTest(tag):
                self.follow(page, session_ends=True, **options)
                # One line in the error log, with the reason and the proxy;
                # never the token or the password.
                self.assertEqual(last_log,
                                 "statwell: token refused: %s (proxy %s:%d)\n" % (reason, host, reached.port))
                self.assertNotIn(token[:16], last_log)
                self.assertNotIn("pa$$", last_log)
        # A host given after an accepted token takes the password away.
        link = next(l for l in links_of(page) if l.get("operation") == "info")
        query = urllib.parse.urlencode(link) + "&host=elsewhere"
        _, answer = run_statwell(query=query, key=self.key)
        self.assertIn("Your session has ended", answer)
        self.assertTrue(last_log.startswith("statwell: token refused: made for another host (proxy elsewhere:"),
                        last_log)
        # The line names the proxy that the whole request asks for, also
        # when the token comes before the host and port.
        query = "auth=%s&host=127.0.0.1&port=%d" % (urllib.parse.quote(token), proxy.port)
        _, answer = run_statwell(query=query, key=self.key)
        self.assertIn("Your session has ended", answer)
        self.assertEqual(last_log, "statwell: token refused: made for another host (proxy 127.0.0.1:%d)\n" % proxy.port)

    @unittest.skipIf(RUNNER, "libfaketime cannot act on a process under a runner")
    @unittest.skipUnless(os.path.exists(FAKETIME), "libfaketime is not installed")
    def test_token_lifetime(self):
        proxy = self.start_proxy()
        made = {"FAKETIME": "2026-01-01 00:00:00", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
        page = self.login(preload=[FAKETIME], extra=made)
        self.assertIn("Generated Thu, 01 Jan 2026 00:00:00 GMT", page)
        for tag, when, accepted in [("exactly 10800 s", "2026-01-01 03:00:00", True),
                                    ("10801 s", "2026-01-01 03:00:01", False)]:
            with self.subTest(tag):
                later = {"FAKETIME": when, "FAKETIME_DONT_FAKE_MONOTONIC": "1"}
                request = self.follow(page, preload=[FAKETIME], extra=later, session_ends=not accepted)
                if accepted:
                    self.assertEqual(basic_of(request), "manager:pa$$ word")
                self.assertEqual(last_log, "" if accepted else
                                 "statwell: token refused: expired (proxy 127.0.0.1:%d)\n" % proxy.port)

    def test_missing_or_bad_key_gives_the_error_page_without_contacting_the_proxy(self):
        proxy = self.start_proxy()
        # A folder that another user may enter, for the run as nobody.
        shared = os.path.join(self.folder.name, "shared")
        os.mkdir(shared)
        os.chmod(self.folder.name, 0o755)
        os.chmod(shared, 0o755)
        root_only = os.path.join(shared, "root-only.key")
        with open(root_only, "wb") as file:
            file.write(os.urandom(32))
        os.chmod(root_only, 0o400)
        missing = os.path.join(self.folder.name, "keys", "missing.key")
        short = self.make_key("short.key", 31)
        quoted = os.path.join(self.folder.name, "it's $HOME", "token.key")
        user = pwd.getpwuid(os.geteuid()).pw_name
        if WINDOWS:  # PowerShell lines naming statwell.exe, and the account Wine runs as
            def shell_word(text):  # in single quotes, where $ is taken as it is
                return "'" + text.replace("'", "''") + "'"
            user = shell_word(windows_account())
            program = "& " + shell_word("Z:" + os.path.realpath(STATWELL).replace("/", "\\"))
        else:
            def shell_word(text):  # in single quotes only where the shell needs them
                return text if re.fullmatch(r"[\w/.:+,-]+", text) else "'" + text.replace("'", "'\\''") + "'"
            program = os.path.realpath(STATWELL)

        def make(key, replace=False):
            return html_text("%s --make-key%s --owner %s %s" % (program, " --replace" if replace else "", user,
                                                                shell_word(key)))
        # tag, key, user to run as, advice on the page, command on the page, cause in the log
        cases = [
            ("missing: how to make it", missing, None, "does not exist. Make one", make(missing), "missing"),
            ("missing, at a path the shell must take as one word", quoted, None, "does not exist. Make one",
             make(quoted), "missing"),
            ("31 bytes: its exact size, and how to replace it", short, None,
             "holds 31 bytes, not 32: it must hold exactly 32 bytes", make(short, replace=True),
             "holds 31 bytes, not 32"),
            ("33 bytes", self.make_key("long.key", 33), None, "holds more than 32 bytes", "", "holds more than 32 bytes"),
        ]
        if not WINDOWS:  # Windows refuses to open a folder as "permission denied"
            cases.append(("a folder", shared, None, "cannot be read: (21) Is a directory", "", "(21) Is a directory"))
        if os.geteuid() == 0 and not RUNNER:  # the runner's Wine prefix belongs to this user
            cases.append(("another user's: whose it must be", root_only, ("nobody", "nogroup"),
                          "cannot be read by the user statwell runs as (nobody)",
                          "chown nobody %s &amp;&amp; chmod 0400 %s" % (root_only, root_only),
                          "permission denied to user nobody"))
        for tag, key, run_as, advice, command, cause in cases:
            with self.subTest(tag):
                query = "host=127.0.0.1&port=%d&passwd=secret" % proxy.port
                status, page = run_statwell(query=query, key=key, run_as=run_as)
                self.assertEqual(status, 1)
                self.assertIn("Cache Manager Error", page)
                self.assertEqual(page_status(page), "500 Internal Server Error")
                self.assertIn("The token key file %s %s" % (html_text(key), advice), page)
                self.assertIn(command, page)
                self.assertNotIn("secret", page)
                self.assertEqual(last_log, "statwell: error page: token key %s cannot be read: %s (proxy 127.0.0.1:%d)\n"
                                 % (key, cause, proxy.port))
        self.assertEqual(proxy.requests, [])
        if not WINDOWS:
            # The lines work as the page gives them: run them, and the key is
            # made, then replaced by one of 32 bytes.
            for tag, key, _, _, command, _ in cases[:3]:
                with self.subTest("run as written: " + tag):
                    subprocess.run(["sh", "-c", html.unescape(command)], check=True)
                    self.assertEqual(os.stat(key).st_size, 32)
                    status, page = run_statwell(query="host=127.0.0.1&port=%d&passwd=secret" % proxy.port, key=key)
                    self.assertEqual((status, last_log), (0, ""))
        status, page = run_statwell(key=missing)
        self.assertEqual(status, 1, "the login form needs no key")
        self.assertIn("Cache Manager Interface", page)
        self.assertEqual(last_log, "")

    def test_a_token_cipher_that_cannot_be_loaded_gives_its_error_page(self):
        # Nettle hidden behind an empty file in a mount namespace of the
        # run's own: a login, and a token made while it was there.
        if WINDOWS or os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("needs Linux and root for a private mount namespace")
        found = re.search(r"libnettle\.so\.8 \(.*\) => (\S+)",
                          subprocess.run(["ldconfig", "-p"], capture_output=True, text=True).stdout)
        self.assertIsNotNone(found, "libnettle.so.8 is not installed")
        hidden = os.path.join(self.folder.name, "hidden-nettle")
        with open(hidden, "w") as script:
            script.write('#!/bin/sh\nexec unshare --mount sh -c \'mount --bind /dev/null "$0" && exec "$@"\' '
                         '"%s" "%s" "$@"\n' % (found.group(1), os.path.realpath(STATWELL)))
        os.chmod(hidden, 0o755)
        proxy = self.start_proxy()
        link = next(l for l in links_of(self.login()) if l.get("operation") == "info")
        link["port"] = str(proxy.port)
        body = urllib.parse.urlencode({"host": "127.0.0.1", "port": proxy.port, "user_name": "manager",
                                       "passwd": "secret"}).encode()
        for tag, request in (("login", {"body": body, "method": "POST"}),
                             ("token", {"query": urllib.parse.urlencode(link)})):
            with self.subTest(tag):
                before = len(proxy.requests)
                status, page = run_statwell(key=self.key, program=hidden, **request)
                self.assertEqual(status, 1)
                self.assertEqual(page_status(page), "500 Internal Server Error")
                self.assertIn("statwell cannot seal or open the tokens that carry a login from page to page: "
                              "libnettle.so.8 cannot be used: ", page)
                self.assertIn("error page: token cipher cannot be used: libnettle.so.8 cannot be used: ", last_log)
                self.assertNotIn("does not open", last_log)
                self.assertEqual(len(proxy.requests), before)

    @unittest.skipIf(WINDOWS or os.geteuid() != 0, "owners and modes are POSIX ones, and set by root")
    def test_key_is_used_only_when_no_one_else_may_change_or_read_it(self):
        """The key is opened without following a link or waiting on a FIFO,
        and refused when another account could read it or put another in
        its place; each refusal names its remedy, which works as written,
        and never a chown or chmod through a link."""
        proxy = self.start_proxy()
        nobody = pwd.getpwnam("nobody")
        nogroup = nobody.pw_gid
        os.chmod(self.folder.name, 0o755)

        def key(name, mode=0o600, owner=(0, 0), folder_mode=0o755, folder_owner=0, size=32):
            folder = os.path.join(self.folder.name, name)
            os.mkdir(folder)
            path = os.path.join(folder, "token.key")
            with open(path, "wb") as file:
                file.write(os.urandom(size))
            os.chown(path, *owner)
            os.chmod(path, mode)
            os.chown(folder, folder_owner, -1)
            os.chmod(folder, folder_mode)
            return path
        valid = key("valid")
        link = os.path.join(os.path.dirname(valid), "link.key")
        os.symlink(valid, link)
        fifo = os.path.join(self.folder.name, "fifo.key")
        os.mkfifo(fifo, 0o600)
        program = os.path.realpath(STATWELL)
        recipe = "%s --make-key --replace --owner root " % program
        # tag, key, run as, cause in the log, advice on the page, command on the page
        refused = [
            ("a FIFO is not waited on", fifo, None, "not a regular file (a FIFO)",
             "is not a regular file. Put a key file in its place", recipe + fifo),
            ("a link is never followed, nor given to chown", link, None, "a symbolic link",
             "is a symbolic link, which statwell never follows", recipe + link),
            ("every account may read it", key("world", 0o644), None,
             "not protected: mode 0644 gives every account access to it",
             "is not protected: mode 0644 gives every account access to it",
             "chown root {0} &amp;&amp; chmod 0400 {0}"),
            ("its group may write it", key("group", 0o660), None, "not protected: mode 0660 lets its group write it",
             "is not protected: mode 0660 lets its group write it", "chown root {0} &amp;&amp; chmod 0400 {0}"),
            ("another account's", key("nobodys", 0o400, (nobody.pw_uid, nogroup)), None,
             "not protected: it belongs to uid %d, neither root nor the account statwell runs as" % nobody.pw_uid,
             "is not protected: it belongs to uid %d" % nobody.pw_uid, "chown root {0} &amp;&amp; chmod 0400 {0}"),
            ("in a folder every account may write", key("open", folder_mode=0o1777), None,
             "unsafe folder: the folder {1} may be written by every account (mode 1777)",
             "is not used: the folder {1} may be written by every account (mode 1777)",
             "chown root {1} &amp;&amp; chmod go-w {1}"),
            ("in a folder of another account", key("lent", folder_owner=nobody.pw_uid), None,
             "unsafe folder: the folder {1} belongs to uid %d, neither root nor the key's owner (uid 0)"
             % nobody.pw_uid, "is not used: the folder {1} belongs to uid %d" % nobody.pw_uid,
             "chown root {1} &amp;&amp; chmod go-w {1}"),
            ("in a folder the server may not enter", key("closed", folder_mode=0o700), ("nobody", "nogroup"),
             "its folder is closed to user nobody",
             "cannot be entered by the user statwell runs as (nobody): (13) Permission denied", ""),
        ]
        query = "host=127.0.0.1&port=%d&passwd=secret" % proxy.port
        for tag, path, run_as, cause, advice, command in refused:
            with self.subTest(tag):
                folder = os.path.dirname(path)
                status, page = run_statwell(query=query, key=path, run_as=run_as)
                self.assertEqual((status, page_status(page)), (1, "500 Internal Server Error"))
                self.assertEqual(last_log, "statwell: error page: token key %s cannot be read: %s (proxy 127.0.0.1:%d)\n"
                                 % (path, cause.format(path, folder), proxy.port))
                if command:
                    self.assertIn("The token key file %s %s" % (path, advice.format(path, folder)), page)
                    self.assertIn(command.format(path, folder), page)
                else:
                    self.assertIn("The folder of the token key file %s %s" % (path, advice), page)
                    self.assertNotIn("--make-key", page)
                if path == link:
                    self.assertNotIn("chown", page)
                    self.assertNotIn("chmod", page)
        self.assertEqual(proxy.requests, [])
        # The remedies as the pages give them; the key then serves.
        for tag, path, _, _, _, command in filter(lambda case: case[5], refused):
            with self.subTest("run as written: " + tag):
                status, page = run_statwell(query=query, key=path)
                line = re.search(r"^(?:chown|%s) .*$" % re.escape(program), html.unescape(page), re.M).group(0)
                subprocess.run(["sh", "-c", line], check=True)
                status, page = run_statwell(query=query, key=path)
                self.assertEqual((status, last_log), (0, ""), page)
        # Keys that serve: the running account's alone, and root's with read
        # for the web server's group.
        served = [
            ("the running account's, 0400", key("own", 0o400), None),
            ("root's, its group reads (root:www-data 0440)", key("shared", 0o440, (0, nogroup)),
             ("nobody", "nogroup")),
            ("the web server's own, in root's folder", key("server", 0o400, (nobody.pw_uid, nogroup)),
             ("nobody", "nogroup")),
        ]
        for tag, path, run_as in served:
            with self.subTest(tag):
                status, page = run_statwell(query=query, key=path, run_as=run_as)
                self.assertEqual((status, last_log), (0, ""), page)

    def test_proxy_list(self):
        proxy = self.start_proxy(reply=REPORT_REPLY)
        listed = "proxy.test:1, 127.0.0.1:%d\tother" % proxy.port
        cases = [
            ("listed", listed, "127.0.0.1", proxy.port, True),
            ("another port of a listed host", listed, "127.0.0.1", proxy.port + 1, False),
            ("another host on a listed port", listed, "127.0.0.2", proxy.port, False),
            ("an empty list allows none", "", "127.0.0.1", proxy.port, False),
        ]
        for tag, proxies, host, port, allowed in cases:
            with self.subTest(tag):
                before = len(proxy.requests)
                status, page = run_statwell(query="host=%s&port=%d&operation=info" % (host, port), key=self.key,
                                            extra={"STATWELL_PROXIES": proxies})
                self.assertEqual(status, 0 if allowed else 1)
                self.assertEqual(len(proxy.requests), before + (1 if allowed else 0))
                self.assertEqual(page_status(page), "200 OK" if allowed else "403 Forbidden")
                if not allowed:
                    self.assertIn("<P>\nstatwell may not contact %s port %d: it is not among the proxies that "
                                  "STATWELL_PROXIES names.\n</P>" % (host, port), page)

    def test_unset_proxy_list_allows_the_default_proxy_only(self):
        other = self.start_proxy(reply=REPORT_REPLY)
        for host in ("127.0.0.1", "localhost"):
            with self.subTest(host):
                status, page = run_statwell(query="host=%s&port=%d&operation=info" % (host, other.port),
                                            key=self.key, proxies=None)
                self.assertEqual(status, 1)
                self.assertIn("<P>\nstatwell may not contact %s port %d: STATWELL_PROXIES is not set, and without "
                              "it statwell contacts only the proxy on this machine&#39;s port 3128 (localhost, "
                              "127.0.0.1 or [::1]).\n</P>" % (host, other.port), page)
                self.assertIn("(proxy %s:%d)\n" % (host, other.port), last_log)
        self.assertEqual(other.requests, [])
        # Port 3128 of the loopback address is ours only in the private
        # network namespace.
        if os.environ.get("TEST_PRIVATE_NETWORK") != "1":
            return
        other.stop()
        self.proxy = default = StandInProxy(reply=REPORT_REPLY, port=3128)
        for query in ("operation=info", "host=LocalHost&operation=info", "host=127.0.0.1&port=3128&operation=info"):
            with self.subTest(query):
                status, page = run_statwell(query=query, key=self.key, proxies=None)
                self.assertEqual(status, 0, page)
                self.assertIn("<td colspan=1 align=\"left\">clients</td>", page)
        self.assertEqual(len(default.requests), 3)

    def test_port_outside_1_to_65535_is_refused_without_connecting(self):
        proxy = self.start_proxy(reply=REPORT_REPLY)
        for port in (proxy.port + 65536, 65536, -1):
            with self.subTest(port):
                status, page = run_statwell(query="host=127.0.0.1&port=%d" % port, key=self.key)
                self.assertEqual(status, 1)
                self.assertIn("<P>\nThe port %d is no TCP port: a port is a number from 1 to 65535.\n</P>" % port,
                              page)
                self.assertEqual(page_status(page), "400 Bad Request")
        self.assertEqual(proxy.requests, [])

    def test_connect_time_out(self):
        # A backlog of 0 queues one connection; the next one is never taken.
        full = socket.socket()
        self.addCleanup(full.close)
        full.bind(("127.0.0.1", 0))
        full.listen(0)
        queued = socket.create_connection(full.getsockname())
        self.addCleanup(queued.close)
        port = full.getsockname()[1]
        start = time.monotonic()
        status, page = run_statwell(query="host=127.0.0.1&port=%d" % port, key=self.key, proxies=listing(port),
                                    extra={"STATWELL_CONNECT_TIMEOUT": "1"})
        self.assertLess(time.monotonic() - start, 5)
        self.assertEqual(status, 1)
        self.assertIn("<P>\nThe proxy 127.0.0.1 port %d did not accept the connection within 1 s "
                      "(STATWELL_CONNECT_TIMEOUT).\n</P>" % port, page)
        self.assertEqual(page_status(page), "504 Gateway Timeout")

    def test_idle_time_out_with_the_spool_in_tmpdir(self):
        # A reply that fits 64 KiB stays in memory; a longer one is spooled
        # in TMPDIR, unlinked from the start.
        cases = [("a reply in memory", b"the start of a report\n", 0),
                 ("a spooled reply", b"the start of a report\n" + b"x\ty\n" * 20000, 1)]
        for tag, body, spooled in cases:
            with self.subTest(tag):
                proxy = StandInProxy(reply=b"HTTP/1.0 200 OK\r\n\r\n" + body, hold=20)
                spools = []

                def find_spool(process):
                    deadline = time.monotonic() + 5
                    while time.monotonic() < deadline and process.poll() is None:
                        with contextlib.suppress(OSError):
                            for fd in os.listdir("/proc/%d/fd" % process.pid):
                                link = os.readlink("/proc/%d/fd/%s" % (process.pid, fd))
                                if link.startswith(self.folder.name + "/statwell-spool-") and link not in spools:
                                    spools.append(link)
                        time.sleep(0.02)

                start = time.monotonic()
                try:
                    status, page = run_statwell(query="host=127.0.0.1&port=%d&operation=info" % proxy.port,
                                                key=self.key,
                                                extra={"STATWELL_IDLE_TIMEOUT": "1", "TMPDIR": self.folder.name},
                                                watch=None if RUNNER else find_spool)
                finally:
                    proxy.stop()
                self.assertLess(time.monotonic() - start, 5)
                self.assertEqual(status, 1)
                self.assertIn("<P>\nThe proxy 127.0.0.1 port %d sent nothing for 1 s (STATWELL_IDLE_TIMEOUT); "
                              "statwell stopped waiting for its reply.\n</P>" % proxy.port, page)
                self.assertEqual(page_status(page), "504 Gateway Timeout")
                self.assertNotIn("the start of a report", page)
                if not RUNNER:  # the Windows build keeps its spool in its own temporary folder
                    self.assertEqual(len(spools), spooled, spools)
                    self.assertTrue(all(spool.endswith(" (deleted)") for spool in spools), spools)

    def test_endless_reply_stops_at_the_spool_limit(self):
        proxy = self.start_proxy(reply=REPORT_REPLY + b"x\ty\n" * 20000, endless=True)
        start = time.monotonic()
        status, page = run_statwell(query="host=127.0.0.1&port=%d&operation=info" % proxy.port, key=self.key,
                                    extra={"STATWELL_SPOOL_LIMIT": "1M", "TMPDIR": self.folder.name})
        self.assertLess(time.monotonic() - start, 10)
        self.assertEqual(status, 1)
        self.assertIn("<P>\nThe reply of the proxy 127.0.0.1 port %d is larger than 1048576 bytes "
                      "(STATWELL_SPOOL_LIMIT); statwell stopped reading it.\n</P>" % proxy.port, page)
        self.assertEqual(page_status(page), "502 Bad Gateway")
        self.assertNotIn("<table", page)

    def test_unusable_settings_and_tmpdir_give_the_error_page(self):
        # Larger than the 64 KiB kept in memory, so it needs the spool.
        proxy = self.start_proxy(reply=REPORT_REPLY + b"x\ty\n" * 20000)
        missing = os.path.join(self.folder.name, "missing")
        cases = [
            ("connect time-out", {"STATWELL_CONNECT_TIMEOUT": "10s"}, "The setting STATWELL_CONNECT_TIMEOUT=10s "
             "cannot be used: it must be a whole number of seconds from 0 (no time-out) to 86400.", 0),
            ("spool limit", {"STATWELL_SPOOL_LIMIT": "1T"}, "The setting STATWELL_SPOOL_LIMIT=1T cannot be used", 0),
        ]
        # Set but empty is no setting's rule (the Windows runtime drops an
        # empty variable, so there it is unset).
        if not WINDOWS:
            cases += [("%s empty" % name, {name: ""}, "The setting %s is set but empty: it must be " % name, 0)
                      for name in ("STATWELL_CONNECT_TIMEOUT", "STATWELL_IDLE_TIMEOUT", "STATWELL_REPLY_TIMEOUT",
                                   "STATWELL_SPOOL_LIMIT")]
        if not WINDOWS:
            cases.append(("TMPDIR that is not there", {"TMPDIR": missing}, "The proxy&#39;s reply cannot be kept "
                          "in a temporary file: No such file or directory (TMPDIR=%s)" % missing, 1))
        for tag, extra, message, connections in cases:
            with self.subTest(tag):
                before = len(proxy.requests)
                status, page = run_statwell(query="host=127.0.0.1&port=%d&operation=info" % proxy.port,
                                            key=self.key, extra=extra)
                self.assertEqual(status, 1)
                self.assertIn("<TITLE>Cache Manager Error</TITLE>", page)
                self.assertEqual(page_status(page), "500 Internal Server Error")
                self.assertIn(message, page)
                # statwell may end before the proxy's thread has recorded a
                # request it never read the answer of.
                deadline = time.monotonic() + 5
                while len(proxy.requests) < before + connections and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertEqual(len(proxy.requests), before + connections)

    def test_proxy_down(self):
        port = free_port()
        status, page = run_statwell(query="host=127.0.0.1&port=%d" % port, key=self.key, proxies=listing(port))
        self.assertEqual(status, 1)
        self.assertIn("<P>\nconnect: %s\n</P>" % CONNECTION_REFUSED, page)
        self.assertEqual(page_status(page), "502 Bad Gateway")
        self.assertEqual(last_log, "statwell: error page: connect: %s (proxy 127.0.0.1:%d)\n"
                         % (CONNECTION_REFUSED, port))
        # A host that could forge a line of its own is written escaped (any
        # host may be tried, so the request's own refusal is the one met).
        _, page = run_statwell(query="host=bad%%0Aname%%1B&port=%d" % port, key=self.key, proxies="*")
        self.assertEqual(page_status(page), "400 Bad Request")
        self.assertTrue(last_log.startswith("statwell: error page: The request cannot be sent to the proxy: "), last_log)
        self.assertTrue(last_log.endswith("(proxy bad\\x0Aname\\x1B:%d)\n" % port), last_log)
        self.assertEqual(last_log.count("\n"), 1)

    def test_fleet_asks_every_listed_proxy_at_once(self):
        # The sockets layer's non-blocking connects and its poll (WSAPoll
        # on Windows): two proxies that answer, one that refuses.
        replies = [b"HTTP/1.0 200 OK\r\n\r\n\tNumber of clients accessing cache:\t%d\n" % n for n in (3, 40)]
        answering = [StandInProxy(reply=reply, pause=0.3) for reply in replies]
        for proxy in answering:
            self.addCleanup(proxy.stop)
        closed = free_port()
        names = ["127.0.0.1:%d" % proxy.port for proxy in answering] + ["127.0.0.1:%d" % closed]
        started = time.monotonic()
        status, page = run_statwell(query="view=fleet", proxies=" ".join(names))
        took = time.monotonic() - started
        self.assertEqual(status, 0, page)
        row = re.search(r'<tr><td align="left">Number of clients accessing cache</td>(.*)</tr>', page).group(1)
        self.assertEqual(re.findall(r'<td align="right">([^<]*)</td>', row), ["3", "40", ""])
        self.assertEqual(len(re.findall(r"<th>answered in \d+ ms</th>", page)), 2)
        self.assertIn('<th class="down">connect: %s</th>' % CONNECTION_REFUSED, page)
        self.assertLess(took, 10)

    def test_metrics_of_a_report_and_of_a_failure(self):
        proxy = self.start_proxy(reply=b"HTTP/1.0 200 OK\r\n\r\nUse\nName\tCount\nhits\t12 KB\n")
        status, page = run_statwell(query="format=prometheus&host=127.0.0.1&port=%d&operation=use" % proxy.port)
        self.assertEqual(status, 0, page)
        self.assertIn('\nstatwell_report_value{operation="use",table="Use",row="hits",column="Count",unit="KB"} 12\n',
                      page)
        self.assertIn("\nstatwell_up 1\n", page)
        port = free_port()
        status, page = run_statwell(query="format=prometheus&host=127.0.0.1&port=%d" % port, proxies=listing(port))
        self.assertEqual(status, 1)
        self.assertEqual(page_status(page), "200 OK")
        self.assertIn('\nstatwell_error{cause="connect"} 1\n', page)

    def test_version_and_help_from_a_terminal_only(self):
        cases = [
            ("--version", dict(args=["--version"], cgi=False), 0, r"statwell \d+\.\d+\.\d+\r?\n\Z"),
            ("--help", dict(args=["--help"], cgi=False), 0, r"usage: statwell \[--help \| --version\]\r?\n"),
            ("as a CGI the arguments change nothing", dict(args=["--version"]), 1, r"Content-type: text/html"),
            ("as a CGI an unknown one neither", dict(args=["--colour"]), 1, r"Content-type: text/html"),
        ]
        for tag, options, status, start in cases:
            with self.subTest(tag):
                got, page = run_statwell(key=self.key, **options)
                self.assertEqual(got, status)
                self.assertRegex(page, "^" + start)
        # From a terminal, an argument that statwell does not know is a
        # mistake: the usage lines on standard error, nothing else, status 2.
        for args, named in [(["--bogus"], "--bogus"), (["-x"], "-x"), (["--help", "more"], "more"),
                            (["--version", "--help"], "--help"), (["host=127.0.0.1"], "host=127.0.0.1")]:
            with self.subTest(args=args):
                got, page = run_statwell(key=self.key, args=args, cgi=False)
                self.assertEqual(got, 2)
                self.assertEqual(page, "")
                # From a terminal, Windows writes text with its own line ends.
                self.assertEqual(last_log.replace("\r\n", "\n"),
                                 "statwell: unknown argument: %s\nusage: statwell [--help | --version]\n"
                                 "       statwell --make-key [--owner USER] [--replace] [PATH]\n" % named)

    def test_methods_other_than_get_head_and_post_answer_405(self):
        proxy = self.start_proxy(reply=REPORT_REPLY)
        query = "host=127.0.0.1&port=%d&operation=info" % proxy.port
        for method in ("TRACE", "PUT", "DELETE", "OPTIONS", "PATCH", "put", "GET\x01"):
            with self.subTest(method):
                status, page = run_statwell(query=query, method=method, body=b"host=x", key=self.key)
                self.assertEqual(status, 1)
                self.assertTrue(page.startswith("Status: 405 Method Not Allowed\r\nAllow: GET, HEAD, POST\r\n"
                                                "Content-type: text/html; charset=utf-8\r\n" + PAGE_HEADERS), page)
                self.assertIn("statwell answers GET, HEAD and POST.", page)
                self.assertNotIn("<FORM", page)
        self.assertEqual(proxy.requests, [], "no request reached the proxy")
        for method in ("GET", "HEAD", "head", "POST"):
            with self.subTest(method):
                status, page = run_statwell(query=query, method=method, key=self.key)
                self.assertEqual(status, 0)
                self.assertNotIn("405", page.split("\r\n", 1)[0])

    def test_make_key(self):
        """statwell --make-key: a new file only, 32 bytes, the owner's alone;
        one line and its own exit status for each refusal."""
        folder = os.path.join(self.folder.name, "keys")
        key = os.path.join(folder, "token.key")
        status, _ = run_statwell(args=["--make-key", key], cgi=False)
        self.assertEqual((status, last_log), (0, ""))
        with open(key, "rb") as file:
            made = file.read()
        self.assertEqual(len(made), 32)
        if not WINDOWS:
            self.assertEqual(stat.S_IMODE(os.stat(key).st_mode), 0o400)
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o755, "the missing folder is made")
        # tag, arguments, exit status, the line on standard error
        cases = [
            ("an existing key is never overwritten", [key], 1,
             "statwell: --make-key: %s exists; a key is never overwritten (--replace makes a new one in its place, "
             "which ends every session)" % key),
            ("no such user", ["--owner", "no-such-user", self.folder.name + "/other.key"], 4,
             "statwell: --make-key: no such user: no-such-user"),
            ("two paths", [key, key], 2,
             "statwell: --make-key: usage: statwell --make-key [--owner USER] [--replace] [PATH]"),
            ("an unknown option", ["--force", key], 2,
             "statwell: --make-key: usage: statwell --make-key [--owner USER] [--replace] [PATH]"),
        ]
        for tag, args, expected, line in cases:
            with self.subTest(tag):
                status, _ = run_statwell(args=["--make-key"] + args, cgi=False)
                self.assertEqual((status, last_log.rstrip("\r\n")), (expected, line))
                self.assertFalse(os.path.exists(self.folder.name + "/other.key"))
        with open(key, "rb") as file:
            self.assertEqual(file.read(), made)
        # Without PATH, the key the CGI would read: STATWELL_KEY_FILE.
        named = os.path.join(self.folder.name, "named", "token.key")
        status, _ = run_statwell(args=["--make-key"], key=named, cgi=False)
        self.assertEqual((status, last_log), (0, ""))
        self.assertEqual(os.path.getsize(named), 32)
        # Run as a CGI, the arguments (a query's words) make nothing.
        status, _ = run_statwell(args=["--make-key", self.folder.name + "/cgi.key"])
        self.assertEqual(status, 1)
        self.assertFalse(os.path.exists(self.folder.name + "/cgi.key"))

    def test_key_in_a_folder_whose_name_is_not_in_the_ansi_code_page(self):
        """--make-key's PATH and STATWELL_KEY_FILE keep every character of
        a name, on Windows through the wide calls whatever the code page."""
        proxy = self.start_proxy()
        folder = os.path.join(self.folder.name, "dir \u65e5\u672c")
        key = os.path.join(folder, "new.key")
        # Windows' form of the name, with the drive Wine maps to the root.
        named = "Z:" + key.replace("/", "\\") if WINDOWS else key
        utf8 = {"LC_ALL": "C.UTF-8"}  # how Wine reads the names it is handed
        query = "host=127.0.0.1&port=%d&passwd=secret" % proxy.port
        status, page = run_statwell(query=query, key=named, extra=utf8)
        self.assertEqual(status, 1)
        self.assertIn("The token key file %s does not exist" % html_text(named).encode().decode("latin-1"), page)
        status, _ = run_statwell(args=["--make-key", named], cgi=False, extra=utf8)
        self.assertEqual((status, last_log), (0, ""))
        self.assertEqual(os.listdir(folder), ["new.key"])
        self.assertEqual(os.path.getsize(key), 32)
        status, page = run_statwell(query=query, key=named, extra=utf8)
        self.assertEqual((status, last_log), (0, ""), page)
        self.assertEqual(len(proxy.requests), 1)

    @unittest.skipUnless(WINDOWS, "Windows' access lists, as Wine derives them from the POSIX mode")
    def test_windows_key_open_to_everyone_and_owners_by_sid(self):
        proxy = self.start_proxy()
        open_key = self.make_key("open.key")
        os.chmod(open_key, 0o644)  # Wine gives Everyone read
        query = "host=127.0.0.1&port=%d&passwd=secret" % proxy.port
        status, page = run_statwell(query=query, key=open_key)
        self.assertEqual(status, 1)
        self.assertIn("The token key file %s is not protected: its access list grants Everyone access" % open_key,
                      page)
        self.assertIn(html_text("icacls '%s' /inheritance:r /grant:r '%s:R' '*S-1-5-18:F' '*S-1-5-32-544:F' "
                                "/remove:g '*S-1-1-0' '*S-1-5-32-545' '*S-1-5-11'" % (open_key, windows_account())),
                      page)
        self.assertEqual(last_log, "statwell: error page: token key %s cannot be read: not protected: its access "
                                   "list grants Everyone access (proxy 127.0.0.1:%d)\n" % (open_key, proxy.port))
        self.assertEqual(proxy.requests, [])
        # --owner takes a SID string: Administrators' here.
        cases = [("a SID", ["--owner", "S-1-5-32-544", self.folder.name + "/sid.key"], 0, ""),
                 ("not a SID", ["--owner", "S-1-x", self.folder.name + "/bad.key"], 4,
                  "statwell: --make-key: no such user: S-1-x")]
        for tag, args, expected, line in cases:
            with self.subTest(tag):
                status, _ = run_statwell(args=["--make-key"] + args, cgi=False)
                self.assertEqual((status, last_log.rstrip("\r\n")), (expected, line))
                self.assertEqual(os.path.exists(args[-1]), expected == 0)

    @unittest.skipIf(WINDOWS or os.geteuid() != 0, "owners and modes are POSIX ones, and set by root")
    def test_make_key_owners(self):
        nobody = pwd.getpwnam("nobody")
        os.chmod(self.folder.name, 0o755)

        def folder(name, mode, owner=0):
            path = os.path.join(self.folder.name, name)
            os.mkdir(path)
            os.chown(path, owner, -1)
            os.chmod(path, mode)
            return path
        shared = folder("shared", 0o755)
        nobodys = folder("nobodys", 0o755, nobody.pw_uid)
        sticky = folder("sticky", 0o1777)
        group = folder("group", 0o775)
        unused = 54321
        self.assertRaises(KeyError, pwd.getpwuid, unused)

        def refused(path, why):
            return ("statwell: --make-key: %s: refused: the folder %s %s; whoever may write there could put a key "
                    "of their own in its place" % (path, os.path.dirname(path), why))
        # tag, arguments, run as, exit status, the line on standard error, owner and group of the key made
        cases = [
            ("root: its own", [shared + "/root.key"], None, 0, "", (0, 0)),
            ("root: for another account, in its group", ["--owner", "nobody", shared + "/nobody.key"], None, 0, "",
             (nobody.pw_uid, nobody.pw_gid)),
            ("root: for an account by its uid", ["--owner", str(nobody.pw_uid), shared + "/uid.key"], None, 0, "",
             (nobody.pw_uid, nobody.pw_gid)),
            ("root: for a uid no account has, in root's group", ["--owner", str(unused), shared + "/unused.key"],
             None, 0, "", (unused, 0)),
            ("root: for nobody in nobody's folder", ["--owner", "nobody", nobodys + "/nobody.key"], None, 0, "",
             (nobody.pw_uid, nobody.pw_gid)),
            ("not root: its own in its folder", [nobodys + "/own.key"], ("nobody", "nogroup"), 0, "",
             (nobody.pw_uid, nobody.pw_gid)),
            ("not a number", ["--owner", "12x", shared + "/refused.key"], None, 4,
             "statwell: --make-key: no such user: 12x", None),
            ("root: its own in nobody's folder", [nobodys + "/refused.key"], None, 6,
             refused(nobodys + "/refused.key", "belongs to uid %d, neither root nor the key's owner (uid 0)"
                     % nobody.pw_uid), None),
            ("not root: for another account", ["--owner", "root", nobodys + "/refused.key"], ("nobody", "nogroup"), 6,
             refused(nobodys + "/refused.key", "belongs to uid %d, neither root nor the key's owner (uid 0)"
                     % nobody.pw_uid), None),
            ("a folder every account may write, sticky or not", [sticky + "/refused.key"], None, 6,
             refused(sticky + "/refused.key", "may be written by every account (mode 1777)"), None),
            ("a folder its group may write", ["--owner", "nobody", group + "/refused.key"], None, 6,
             refused(group + "/refused.key", "may be written by its group (mode 0775)"), None),
            ("not root: in a folder of root's", [self.folder.name + "/refused.key"], ("nobody", "nogroup"), 3,
             "statwell: --make-key: %s/refused.key: no permission: (13) Permission denied" % self.folder.name, None),
        ]
        for tag, args, run_as, expected, line, owner in cases:
            with self.subTest(tag):
                status, _ = run_statwell(args=["--make-key"] + args, cgi=False, run_as=run_as)
                self.assertEqual((status, last_log.rstrip("\n")), (expected, line))
                if owner is None:
                    self.assertEqual([name for name in os.listdir(os.path.dirname(args[-1]))
                                      if name.startswith("refused.key")], [], "nothing is left behind")
                else:
                    made = os.stat(args[-1])
                    self.assertEqual((made.st_uid, made.st_gid, stat.S_IMODE(made.st_mode), made.st_size),
                                     owner + (0o400, 32))
        # --replace keeps the owner of the key it replaces, unless told another.
        status, _ = run_statwell(args=["--make-key", "--replace", shared + "/nobody.key"], cgi=False)
        self.assertEqual(status, 0)
        self.assertEqual(os.stat(shared + "/nobody.key").st_uid, nobody.pw_uid)
        # A link or a FIFO in place of the key is replaced, never followed,
        # and its owner tells nothing of whom the new key is for.
        target = os.path.join(self.folder.name, "target")
        with open(target, "wb") as file:
            file.write(b"untouched")
        os.chown(target, nobody.pw_uid, nobody.pw_gid)
        os.symlink(target, shared + "/link.key")
        os.lchown(shared + "/link.key", nobody.pw_uid, nobody.pw_gid)
        os.mkfifo(shared + "/fifo.key")
        os.chown(shared + "/fifo.key", nobody.pw_uid, nobody.pw_gid)
        for name in ("link.key", "fifo.key"):
            with self.subTest("replace a " + name):
                status, _ = run_statwell(args=["--make-key", "--replace", shared + "/" + name], cgi=False)
                self.assertEqual((status, last_log), (0, ""))
                made = os.lstat(shared + "/" + name)
                self.assertTrue(stat.S_ISREG(made.st_mode))
                self.assertEqual((made.st_uid, made.st_size), (0, 32))
        with open(target, "rb") as file:
            self.assertEqual(file.read(), b"untouched")

    @unittest.skipIf(WINDOWS or os.geteuid() != 0, "the race needs a second POSIX account, set up by root")
    def test_make_key_replace_races_an_account_that_writes_the_folder(self):
        """Another account that may write the key's folder loops: a link, or
        a copy of the old key, renamed to the key's name and .new, and the
        new files of that folder renamed over. A --replace that succeeds
        leaves a new key of its own, never a link and never the old key; a
        folder of the attacker's, for a key of root's, is refused."""
        nobody = pwd.getpwnam("nobody")
        os.chmod(self.folder.name, 0o755)
        target = os.path.join(self.folder.name, "root-only")
        with open(target, "wb") as file:
            file.write(os.urandom(32))
        os.chmod(target, 0o600)
        # tag, owner of the old key, whether --replace may succeed
        cases = [("the key is the folder owner's", nobody, True),
                 ("the key is root's", pwd.getpwnam("root"), False)]
        for tag, owner, may_succeed in cases:
            with self.subTest(tag):
                folder = tempfile.mkdtemp(dir=self.folder.name)
                os.chown(folder, nobody.pw_uid, nobody.pw_gid)
                os.chmod(folder, 0o755)
                key = os.path.join(folder, "token.key")
                with open(key, "wb") as file:
                    file.write(os.urandom(32))
                os.chown(key, owner.pw_uid, owner.pw_gid)
                os.chmod(key, 0o400)
                with open(key, "rb") as file:
                    old = file.read()
                attacker = os.fork()
                if attacker == 0:
                    try:
                        os.setgid(nobody.pw_gid)
                        os.setuid(nobody.pw_uid)
                        copy = os.path.join(folder, "copy")
                        link = os.path.join(folder, "link")
                        turn = 0
                        while True:
                            turn += 1
                            try:
                                if turn % 2:
                                    os.symlink(target, link)
                                    made = link
                                else:
                                    with open(copy, "wb") as file:
                                        file.write(old)
                                    made = copy
                                fresh = [n for n in os.listdir(folder) if n.startswith("token.key.")]
                                os.rename(made, os.path.join(folder, fresh[0] if fresh else "token.key.new"))
                            except OSError:
                                pass
                    finally:
                        os._exit(0)
                try:
                    outcomes = {}
                    end = time.monotonic() + 3
                    while time.monotonic() < end:
                        status, _ = run_statwell(args=["--make-key", "--replace", key], cgi=False)
                        outcomes[status] = outcomes.get(status, 0) + 1
                        if status == 0:
                            self.assertEqual(last_log, "")
                            made = os.lstat(key)
                            self.assertTrue(stat.S_ISREG(made.st_mode), "a link was put in place")
                            with open(key, "rb") as file:
                                now = file.read()
                            self.assertEqual(len(now), 32)
                            self.assertNotEqual(now, old, "the old key is still in place")
                            old = now
                        else:
                            self.assertEqual(status, 6, last_log)
                            self.assertRegex(last_log, r"^statwell: --make-key: .*(refused|not the key just made)")
                finally:
                    os.kill(attacker, signal.SIGKILL)
                    os.waitpid(attacker, 0)
                if may_succeed:
                    self.assertGreater(outcomes.get(0, 0), 0, outcomes)
                else:
                    self.assertEqual(list(outcomes), [6], "a folder of another account's is refused")
                    with open(key, "rb") as file:
                        self.assertEqual(file.read(), old, "the refused key is untouched")
                with open(target, "rb") as file:
                    self.assertEqual(len(file.read()), 32)
                self.assertEqual(os.stat(target).st_uid, 0)

    def test_make_key_replace_ends_every_session(self):
        proxy = self.start_proxy()
        key = os.path.join(self.folder.name, "made.key")
        self.key = key
        status, _ = run_statwell(args=["--make-key", key], cgi=False)
        self.assertEqual(status, 0)
        page = self.login()
        self.assertEqual(basic_of(self.follow(page)), "manager:pa$$ word", "the token opens under the key")
        status, _ = run_statwell(args=["--make-key", "--replace", key], cgi=False)
        self.assertEqual((status, last_log), (0, ""))
        self.assertFalse(os.path.exists(key + ".new"))
        self.follow(page, session_ends=True)  # the token of before no longer opens
        self.assertEqual(last_log, "statwell: token refused: it does not open (damaged, or sealed under another key) "
                                   "(proxy 127.0.0.1:%d)\n" % proxy.port)

    def test_log_outs_at_once_each_end_their_session(self):
        """Log outs of many sessions at the same moment take turns under the
        lock: every session ends, none is lost, and no file is left half
        written."""
        self.start_proxy()
        ended = os.path.join(self.folder.name, "ended")
        extra = {"STATWELL_SESSION_FILE": ended}
        pages = [self.login(extra=extra) for _ in range(12)]
        logouts = [next(l for l in links_of(page) if l.get("operation") == "logout") for page in pages]
        answers = [None] * len(logouts)

        def log_out(index):
            answers[index] = run_statwell(query=urllib.parse.urlencode(logouts[index]), key=self.key, extra=extra)

        threads = [threading.Thread(target=log_out, args=(i,)) for i in range(len(logouts))]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for status, answer in answers:
            self.assertEqual(status, 0, answer)
            self.assertIn("You have logged out: the links of that session no longer open.", answer)
        with open(ended) as lines:
            self.assertEqual(len(lines.read().splitlines()), len(pages))
        self.assertFalse(os.path.exists(ended + ".new"))
        for page in pages:
            self.follow(page, extra=extra, session_ends=True)
            self.assertIn("token refused: its session was ended by Log out", last_log)
        # Another login opens a session of its own.
        self.assertEqual(basic_of(self.follow(self.login(extra=extra), extra=extra)), "manager:pa$$ word")

    @unittest.skipIf(RUNNER, "nss_wrapper cannot act on a process under a runner")
    @unittest.skipUnless(os.path.exists(NSS_WRAPPER), "nss_wrapper is not installed")
    def test_host_names_from_a_hosts_file_of_ours(self):
        proxy = self.start_proxy(reply=REPORT_REPLY)
        hosts = os.path.join(self.folder.name, "hosts")
        with open(hosts, "w") as file:
            file.write("127.0.0.1 proxy.test\n")
        # Deep binding clashes with the sanitizer runtime and is not needed here.
        extra = {"NSS_WRAPPER_HOSTS": hosts, "NSS_WRAPPER_DISABLE_DEEPBIND": "1",
                 "STATWELL_PROXIES": " ".join("%s:%d" % (host, proxy.port)
                                              for host in ("proxy.test", "127.0.0.01", "nosuch.invalid"))}
        status, page = run_statwell(query="host=proxy.test&port=%d&operation=info" % proxy.port, key=self.key,
                                    preload=[NSS_WRAPPER], extra=extra)
        self.assertEqual(status, 0, page)
        self.assertEqual(proxy.requests[-1].split(b"\r\n")[0], b"GET cache_object://proxy.test/info HTTP/1.0")
        # A dotted quad that the lookup does not resolve is still reached;
        # the request names the host as it was given.
        status, page = run_statwell(query="host=127.0.0.01&port=%d&operation=info" % proxy.port, key=self.key,
                                    preload=[NSS_WRAPPER], extra=extra)
        self.assertEqual(status, 0, page)
        self.assertEqual(proxy.requests[-1].split(b"\r\n")[0], b"GET cache_object://127.0.0.01/info HTTP/1.0")
        # A name nobody knows is last looked up for IPv6, which nss_wrapper
        # hands on to the system's resolver: only in a private network.
        if os.environ.get("TEST_PRIVATE_NETWORK") == "1":
            status, page = run_statwell(query="host=nosuch.invalid&port=%d" % proxy.port, key=self.key,
                                        preload=[NSS_WRAPPER], extra=extra)
            self.assertEqual(status, 1)
            self.assertIn("<P>\nUnknown host: nosuch.invalid\n</P>", page)
        self.assertEqual(len(proxy.requests), 2)

    @unittest.skipIf(RUNNER, "nss_wrapper cannot act on a process under a runner")
    @unittest.skipUnless(os.path.exists(NSS_WRAPPER), "nss_wrapper is not installed")
    def test_footer_escapes_program_and_host_names(self):
        hosts = os.path.join(self.folder.name, "hosts")
        with open(hosts, "w") as file:
            file.write("127.0.0.1 localhost\n")
        program = os.path.join(self.folder.name, "sw<&'\">")
        os.symlink(os.path.abspath(STATWELL), program)
        extra = {"NSS_WRAPPER_HOSTS": hosts, "NSS_WRAPPER_DISABLE_DEEPBIND": "1",
                 "NSS_WRAPPER_HOSTNAME": "h<i>&'\""}
        status, page = run_statwell(key=self.key, preload=[NSS_WRAPPER], extra=extra, program=program)
        self.assertEqual(status, 1)
        self.assertRegex(page, r", by sw&lt;&amp;&#39;&quot;&gt;/[0-9.]+@h&lt;i&gt;&amp;&#39;&quot;\n</ADDRESS>")

    def test_empty_reply(self):
        proxy = self.start_proxy(reply=b"")
        status, page = run_statwell(query="host=127.0.0.1&port=%d" % proxy.port, key=self.key)
        self.assertEqual(status, 1)
        self.assertTrue(page.startswith("Status: 502 Bad Gateway\r\nContent-type: text/html; charset=utf-8\r\n"
                                        + PAGE_HEADERS + "\r\n"))
        self.assertIn("closed the connection without sending a reply", page)

    def test_a_reply_cut_short_is_an_error(self):
        head = b"HTTP/1.0 200 OK\r\nServer: fake\r\n\r\nConnection information:\nName\tCount\nclients\t12\n"
        rows = b"".join(b"row%d\t%d\n" % (i, i) for i in range(60000))
        reset = "receive: " + CONNECTION_RESET
        # tag, reply, query, whether the proxy resets, the page's message
        cases = [
            ("reset after three lines", head, "", True, reset),
            ("reset after 300,000 bytes", head + rows[:300000], "", True, reset),
            ("reset after 300,000 bytes of a CSV export", head + rows[:300000], "&format=csv", True, reset),
            ("reset before the first byte", b"", "", True, reset),
            ("closed short of its Content-Length",
             b"HTTP/1.0 200 OK\r\nContent-Length: 1000021\r\n\r\n" + rows[:500010], "&format=csv", False,
             "ended after 500010 of 1000021 bytes."),
        ]
        for tag, reply, query, resets, message in cases:
            with self.subTest(tag):
                if WINDOWS and resets:
                    # Wine's receive gives the end of the stream for a reset
                    # (Windows gives WSAECONNRESET).
                    self.skipTest("Wine takes a reset for an orderly end")
                proxy = StandInProxy(reply=reply, reset=resets)
                try:
                    status, page = run_statwell(query="host=127.0.0.1&port=%d&operation=info%s" % (proxy.port, query),
                                                key=self.key)
                finally:
                    proxy.stop()
                self.assertEqual(status, 1, page[-300:])
                self.assertEqual(page_status(page), "502 Bad Gateway")
                self.assertIn("<TITLE>Cache Manager Error</TITLE>", page)
                self.assertIn(message, page)
                self.assertNotIn("row1\t", page)
                self.assertNotIn("<table", page)
                self.assertRegex(last_log, r"\Astatwell: error page: .*%s.* \(proxy 127.0.0.1:%d\)\n\Z"
                                 % (re.escape(message), proxy.port))

    def test_partial_reads_give_the_same_page(self):
        big = REPORT_REPLY + b"".join(b"row%d\t%d\t<x>\n" % (i, i) for i in range(20000))
        cases = [("large, whole", big, None, 0.0), ("large, 7-byte pieces", big, 7, 0.0),
                 ("small, whole", REPORT_REPLY, None, 0.0), ("small, 3-byte pieces with pauses", REPORT_REPLY, 3, 0.002)]
        pages = {}
        for tag, reply, chunk, pause in cases:
            proxy = StandInProxy(reply=reply, chunk=chunk, pause=pause)
            try:
                status, page = run_statwell(query="host=127.0.0.1&port=%d&operation=info" % proxy.port, key=self.key)
            finally:
                proxy.stop()
            self.assertEqual(status, 0, tag)
            page = re.sub(r"Generated .*? GMT", "", page)
            pages[tag] = page.replace("port=%d" % proxy.port, "port=P").replace(":%d " % proxy.port, ":P ")
        self.assertEqual(pages["large, whole"], pages["large, 7-byte pieces"])
        self.assertEqual(pages["small, whole"], pages["small, 3-byte pieces with pauses"])
        self.assertIn("<tr><td colspan=1 align=\"left\">row19999</td><td colspan=1 align=\"right\">19999</td>"
                      "<td colspan=1 align=\"left\">&lt;x&gt;</td></tr>\n</table></PRE>", pages["large, whole"])
        self.assertIn("<tr><td colspan=1 align=\"left\">clients</td><td colspan=1 align=\"right\">12</td></tr>",
                      pages["small, whole"])

    def test_page_through_a_pipe_equals_the_page_into_a_file(self):
        # Several of the output buffer's pieces: the head from the C library's
        # stream, the body in large writes, the footer after them.
        rows = b"".join(b"obj%d\t%d\t%d.%d\t<&>\n" % (i, i * 7, i % 10, i % 7) for i in range(150000))
        proxy = self.start_proxy(reply=REPORT_REPLY + rows)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET",
               "QUERY_STRING": "host=127.0.0.1&port=%d&operation=info" % proxy.port, "STATWELL_KEY_FILE": self.key,
               "STATWELL_PROXIES": "127.0.0.1:%d" % proxy.port}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "WINEPREFIX", "WINEDEBUG", "WINEARCH"):
            if name in os.environ:
                env[name] = os.environ[name]
        through_pipe = subprocess.run(RUNNER + [STATWELL], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      timeout=30)
        with tempfile.TemporaryFile() as file:
            into_file = subprocess.run(RUNNER + [STATWELL], env=env, stdin=subprocess.DEVNULL, stdout=file, timeout=30)
            file.seek(0)
            file_page = file.read()
        self.assertEqual((through_pipe.returncode, into_file.returncode), (0, 0))
        pipe_page = through_pipe.stdout
        self.assertGreater(len(pipe_page), 3 << 20)
        mask = lambda page: re.sub(rb"Generated .*? GMT", b"", page)
        self.assertEqual(mask(pipe_page), mask(file_page))
        self.assertTrue(pipe_page.startswith(b"Status: 200 OK\r\nServer: fake\r\nContent-Type: text/html; charset=utf-8\r\n"))
        self.assertIn(b"<tr><td colspan=1 align=\"left\">obj149999</td><td colspan=1 align=\"right\">1049993</td>"
                      b"<td colspan=1 align=\"right\">9.3</td><td colspan=1 align=\"left\">&lt;&amp;&gt;</td></tr>\n"
                      b"</table></PRE>\n", pipe_page)

    @unittest.skipIf(RUNNER or not hasattr(__import__("fcntl"), "F_GETPIPE_SZ"),
                     "Linux's pipe sizes, asked of statwell's own descriptor")
    def test_only_a_page_that_outgrows_a_small_one_enlarges_the_pipe(self):
        # Many runs at once each holding a 1 MiB pipe would take the web
        # server account's pipe memory; a small page has no use for one.
        import fcntl
        rows = b"".join(b"obj%d\t%d\t<&>\n" % (i, i * 7) for i in range(20000))
        cases = [("menu", MENU_REPLY, "", 0), ("small report", REPORT_REPLY, "info", 0),
                 ("large report", REPORT_REPLY + rows, "info", 1)]
        for tag, reply, operation, enlarged in cases:
            with self.subTest(tag):
                proxy = self.start_proxy(reply=reply)
                env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "GATEWAY_INTERFACE": "CGI/1.1",
                       "REQUEST_METHOD": "GET", "STATWELL_KEY_FILE": self.key,
                       "STATWELL_PROXIES": "127.0.0.1:%d" % proxy.port,
                       "QUERY_STRING": "host=127.0.0.1&port=%d&operation=%s" % (proxy.port, operation)}
                for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
                    if name in os.environ:
                        env[name] = os.environ[name]
                read_end, write_end = os.pipe()
                given = fcntl.fcntl(read_end, fcntl.F_GETPIPE_SZ)
                with os.fdopen(read_end, "rb", buffering=0) as pipe:
                    try:
                        process = subprocess.Popen([STATWELL], env=env, stdin=subprocess.DEVNULL, stdout=write_end)
                    finally:
                        os.close(write_end)
                    page = pipe.read()
                    # The pipe outlives the run for as long as its read end is open.
                    size = fcntl.fcntl(read_end, fcntl.F_GETPIPE_SZ)
                self.assertEqual(process.wait(30), 0)
                self.assertIn(b"</HTML>", page.upper())
                if enlarged:
                    self.assertGreater(len(page), 1 << 16)
                    self.assertGreater(size, given)
                else:
                    self.assertLess(len(page), 1 << 16)
                    self.assertEqual(size, given)

    def test_a_login_form_that_cannot_be_written_fails_the_run(self):
        # The Windows build too: Wine hands its writes to /dev/full on.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "GATEWAY_INTERFACE": "CGI/1.1", "REMOTE_ADDR": CLIENT,
               "STATWELL_KEY_FILE": self.key}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "WINEPREFIX", "WINEDEBUG", "WINEARCH"):
            if name in os.environ:
                env[name] = os.environ[name]
        with open("/dev/full", "wb") as full:
            run = subprocess.run(RUNNER + [STATWELL], env=env, stdin=subprocess.DEVNULL, stdout=full,
                                 stderr=subprocess.PIPE, timeout=30)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(without_prefixes(run.stderr.decode("latin-1")),
                         "statwell: the page was not written whole: write: (28) No space left on device\n")

    @unittest.skipIf(RUNNER, "the descriptors and limits of a process under a runner are the runner's")
    def test_the_page_is_written_whole_or_the_run_fails(self):
        rows = b"".join(b"obj%d\t%d\t<&>\n" % (i, i * 7) for i in range(120000))
        proxy = self.start_proxy(reply=REPORT_REPLY + rows)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "GATEWAY_INTERFACE": "CGI/1.1", "REMOTE_ADDR": CLIENT,
               "REQUEST_METHOD": "GET", "STATWELL_KEY_FILE": self.key, "STATWELL_PROXIES": "127.0.0.1:%d" % proxy.port}
        for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if name in os.environ:
                env[name] = os.environ[name]

        def run(output, operation="info", extra=None, limit=None, slow_reader=None):
            # statwell with output as its standard output; a slow reader
            # takes the other end of a pipe. Gives (status, log).
            def limit_file_size():
                signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
            query = "host=127.0.0.1&port=%d&operation=%s" % (proxy.port, operation)
            process = subprocess.Popen([STATWELL], env=dict(env, QUERY_STRING=query, **(extra or {})),
                                       stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.PIPE,
                                       preexec_fn=limit_file_size if limit else None)
            if slow_reader:
                slow_reader()
            _, log = process.communicate(timeout=60)
            return process.returncode, without_prefixes(log.decode("latin-1"))

        def whole(operation):
            with tempfile.TemporaryFile() as file:
                self.assertEqual(run(file, operation), (0, ""))
                file.seek(0)
                return file.read()

        def through_a_slow_non_blocking_pipe(operation, extra=None, pause=0.002, stop_after=None):
            read_end, write_end = os.pipe()
            os.set_blocking(write_end, False)
            got = []

            def read_slowly():
                os.close(write_end)
                with os.fdopen(read_end, "rb", buffering=0) as pipe:
                    while stop_after is None or sum(map(len, got)) < stop_after:
                        part = pipe.read(16384)
                        if not part:
                            break
                        got.append(part)
                        time.sleep(pause)
                    if stop_after is not None:
                        time.sleep(3)  # a reader that stops reading but keeps its end open
            status, log = run(write_end, operation, extra, slow_reader=read_slowly)
            return status, log, b"".join(got)

        mask = lambda page: re.sub(rb"Generated .*? GMT", b"", page)
        for operation in ("info", "info&format=csv"):
            with self.subTest("a slow non-blocking pipe", operation=operation):
                expected = whole(operation)
                self.assertGreater(len(expected), 1 << 20)
                status, log, page = through_a_slow_non_blocking_pipe(operation)
                self.assertEqual((status, log), (0, ""))
                self.assertEqual(mask(page), mask(expected))
        with self.subTest("a reader that stops reading: the reply time-out"):
            start = time.monotonic()
            status, log, page = through_a_slow_non_blocking_pipe("info", {"STATWELL_REPLY_TIMEOUT": "1"}, pause=0,
                                                                 stop_after=1 << 16)
            self.assertLess(time.monotonic() - start, 10)
            self.assertEqual(status, 1)
            self.assertEqual(log, "statwell: the page was not written whole: the web server took none of it for 1 s "
                                  "(STATWELL_REPLY_TIMEOUT) (proxy 127.0.0.1:%d)\n" % proxy.port)
        with self.subTest("a full disk"):
            with open("/dev/full", "wb") as full:
                self.assertEqual(run(full), (1, "statwell: the page was not written whole: write: (28) No space left "
                                                "on device (proxy 127.0.0.1:%d)\n" % proxy.port))
        with self.subTest("a file that passes its size limit in the page's body"):
            with tempfile.TemporaryFile() as file:
                limit = 2 * len(REPORT_REPLY + rows)  # the spool fits, the page does not
                self.assertEqual(run(file, limit=limit), (1, "statwell: the page was not written whole: write: (27) "
                                                             "File too large (proxy 127.0.0.1:%d)\n" % proxy.port))
                self.assertEqual(os.fstat(file.fileno()).st_size, limit)
        with self.subTest("a reader that went away ends the run quietly"):
            read_end, write_end = os.pipe()
            os.close(read_end)
            # As a web server that ignores SIGPIPE hands it on to its CGI.
            process = subprocess.Popen([STATWELL], env=dict(env, QUERY_STRING="host=127.0.0.1&port=%d&operation=info"
                                                            % proxy.port),
                                       stdin=subprocess.DEVNULL, stdout=write_end, stderr=subprocess.PIPE,
                                       preexec_fn=lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN))
            os.close(write_end)
            _, log = process.communicate(timeout=60)
            self.assertEqual((process.returncode, log), (0, b""))

    @unittest.skipIf(RUNNER, "a file size limit cannot act on a process under a runner")
    def test_reply_that_does_not_fit_the_spool_gives_the_error_page(self):
        big = REPORT_REPLY + b"x\ty\n" * 100000
        proxy = self.start_proxy(reply=big)
        status, page = run_statwell(query="host=127.0.0.1&port=%d&operation=info" % proxy.port, key=self.key,
                                    file_size_limit=65536)
        self.assertEqual(status, 1)
        self.assertIn("<P>\nThe proxy&#39;s reply cannot be kept in a temporary file: (27) File too large\n</P>", page)
        self.assertEqual(page_status(page), "500 Internal Server Error")
        self.assertNotIn("<table", page)

    @unittest.skipUnless(WINDOWS and os.environ.get("WINEPREFIX"), "the spool's folder is looked at under Wine")
    def test_spool_lies_in_the_temporary_folder_and_goes_with_the_run(self):
        import glob
        drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        # A folder name that no ANSI code page writes whole: the spool is
        # made with the system's wide calls.
        wide_name = "statwell-spool-\u03bb\u76ee"
        spaced_name = "dir \u65e5\u672c"  # with a blank, as a user names a folder
        for name in (wide_name, spaced_name):
            os.makedirs(os.path.join(drive_c, name), exist_ok=True)
            self.addCleanup(os.rmdir, os.path.join(drive_c, name))
        for tag, pattern, folder in [
                ("the user's temporary folder", os.path.join(drive_c, "users", "*", "Temp", "statwell-*.tmp"), None),
                ("a folder named in two scripts", os.path.join(drive_c, wide_name, "statwell-*.tmp"),
                 "C:\\" + wide_name),
                ("a folder named with a blank and Japanese", os.path.join(drive_c, spaced_name, "statwell-*.tmp"),
                 "C:\\" + spaced_name)]:
            with self.subTest(tag):
                if folder is not None:
                    # Wine takes TMP from the user's settings in the registry,
                    # not from the environment it is started with. This test
                    # runs alone, so the change is seen by nobody else.
                    for name in ("TMP", "TEMP"):
                        self.addCleanup(set_wine_environment, name, wine_environment(name))
                        set_wine_environment(name, folder)
                before = set(glob.glob(pattern))
                # The reply comes slowly, so the spool is there while it is received.
                if self.proxy:
                    self.proxy.stop()
                # Larger than the 64 KiB kept in memory, so it is spooled.
                self.start_proxy(reply=REPORT_REPLY + b"x\ty\n" * 20000, chunk=8192, pause=0.15)
                env = dict(os.environ, QUERY_STRING="host=127.0.0.1&port=%d&operation=info" % self.proxy.port,
                           STATWELL_KEY_FILE=self.key, STATWELL_PROXIES="127.0.0.1:%d" % self.proxy.port)
                # The page, larger than a pipe holds, goes to a file that
                # nobody need read while the run lasts.
                with tempfile.TemporaryFile() as page:
                    run = subprocess.Popen(RUNNER + [STATWELL], env=env, stdin=subprocess.DEVNULL, stdout=page,
                                           stderr=subprocess.DEVNULL)
                    seen = set()
                    while run.poll() is None:
                        seen |= set(glob.glob(pattern)) - before
                        time.sleep(0.02)
                    page.seek(0)
                    out = page.read()
                self.assertEqual(run.returncode, 0)
                self.assertIn(b"</table></PRE>", out)
                self.assertEqual(len(seen), 1, "one spool file in the temporary folder while the reply came")
                self.assertEqual(set(glob.glob(pattern)) - before, set(), "the spool is removed with the run")

    def test_refused_credentials_give_the_login_form_again(self):
        proxy = self.start_proxy(reply=b"HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"p\"\r\n"
                                       b"Content-Type: text/html\r\n\r\n<p>no</p>\n")
        status, page = run_statwell(query="host=127.0.0.1&port=%d&operation=config&user_name=boss" % proxy.port,
                                    key=self.key)
        self.assertEqual(status, 0)
        self.assertTrue(page.startswith("Status: 403 Forbidden\r\nContent-type: text/html; charset=utf-8\r\n"
                                        + PAGE_HEADERS + "\r\n<HTML><HEAD><TITLE>Cache Manager Interface</TITLE>"),
                        page[:600])
        self.assertIn('<P CLASS="notice">The proxy asks for a manager name and password for config.</P>', page)
        self.assertIn('NAME="port" SIZE=30 VALUE="%d"' % proxy.port, page)
        self.assertIn('AUTOCOMPLETE="username" SIZE=30 VALUE="boss"', page)
        self.assertNotIn("<p>no</p>", page)
        self.assertNotIn("WWW-Authenticate", page)
        self.assertEqual(last_log, "", "no credentials were sent, none were refused")
        # Credentials sent and refused: a line of their own, whose name
        # cannot end its quotes or forge a line.
        for user, logged in [("manager", "manager"), ('a"b\\c\nd', "a\\x22b\\x5Cc\\x0Ad"),
                             ("e\nf\n", "e\\x0Af\\x0A")]:
            with self.subTest(user):
                query = urllib.parse.urlencode({"host": "127.0.0.1", "port": proxy.port, "operation": "config",
                                                "user_name": user, "passwd": "wrong"})
                status, page = run_statwell(query=query, key=self.key)
                self.assertEqual(status, 0)
                self.assertIn("The proxy refused this manager name and password for config.", page)
                self.assertEqual(last_log, 'statwell: login refused: manager "%s" for proxy 127.0.0.1:%d\n'
                                 % (logged, proxy.port))


@unittest.skipUnless(SAMPLE_PROXY, "SAMPLE_PROXY does not name sample_proxy")
class AgainstSampleProxy(unittest.TestCase):
    """A manager's visit against the stand-in proxy: login, menu, a report
    with tables, and a protected report reached with the token of the
    page before."""

    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)
        self.key = os.path.join(self.folder.name, "token.key")
        with open(os.open(self.key, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as file:
            file.write(os.urandom(32))
        self.proxy = subprocess.Popen([SAMPLE_PROXY, "--port", "0", "--manager", "boss", "--password", "s3cret"],
                                      stdout=subprocess.PIPE, text=True)
        self.addCleanup(self.stop)
        self.port = int(self.proxy.stdout.readline())

    def stop(self):
        stop_process(self.proxy)
        self.proxy.stdout.close()

    def visit(self, link):
        status, page = run_statwell(query=urllib.parse.urlencode(link), key=self.key,
                                    proxies="127.0.0.1:%d" % self.port)
        self.assertEqual(status, 0, page)
        return page

    def test_login_menu_report_and_protected_report(self):
        body = urllib.parse.urlencode({"host": "127.0.0.1", "port": self.port, "user_name": "boss",
                                       "passwd": "s3cret"}).encode()
        status, menu = run_statwell(body=body, method="POST", key=self.key, proxies="127.0.0.1:%d" % self.port)
        self.assertEqual(status, 0, menu)
        self.assertTrue(menu.startswith("Status: 200 OK\r\n"), menu[:80])
        self.assertIn("Content-Type: text/html; charset=utf-8\r\n" + PAGE_HEADERS + "\r\n<HTML>", menu)
        links = {l.get("operation"): l for l in links_of(menu)}
        self.assertIn("counters", links)
        report = self.visit(links["counters"])
        self.assertIn('<tr><td colspan=1 align="left">http</td><td colspan=1 align="right">10231</td>', report)
        self.assertIn("</table></PRE>", report)
        # The token of the menu page carries the password to the next run.
        protected = self.visit(links["clients"])
        self.assertTrue(protected.startswith("Status: 200 "), protected[:80])
        self.assertIn("alice", protected)
        wrong = dict(links["clients"], auth="")
        self.assertTrue(self.visit(wrong).startswith("Status: 403 Forbidden\r\n"))


if __name__ == "__main__":
    STATWELL = sys.argv.pop(1)
    unittest.main(verbosity=2)
