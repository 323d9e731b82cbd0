"""Runs statwell as a CGI under a real lighttpd against sample_proxy.

Everything listens on 127.0.0.1 on free ports, lives in a temporary folder
and is stopped by its process id, also when a test fails. A Site bundles one
proxy, one web server and one token key:

    with Site(build_dir) as site:
        page = site.get(site.cgi_path + "?host=127.0.0.1&port=%d" % site.proxy.port)

In the sanitizer build the CGI's sanitizer reports go to files in the
server's folder; Site.close() returns them with the web server's logs, and
check_clean() fails a test on any report.
"""

import base64
import contextlib
import glob
import hashlib
import html.parser
import http.client
import os
import re
import secrets
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

from support import RUNNER, free_port, stop_process  # noqa: F401

MANAGER = "manager"
PASSWORD = "pa$$ word<&>"
CGI_PATH = "/cgi-bin/statwell"
LIB_DIR = "/usr/lib/x86_64-linux-gnu"
FAKETIME_LIBRARY = LIB_DIR + "/faketime/libfaketime.so.1"
NSS_WRAPPER_LIBRARY = LIB_DIR + "/libnss_wrapper.so"
SANITIZER_REPORT = re.compile(r"ERROR: \w+Sanitizer|runtime error:")
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The one script a report page of statwell's holds: the table sorter, as
# the source tree has it.
with open(os.path.join(SOURCE_DIR, "statwell", "pages", "sort_tables.js"), "rb") as _script:
    OWN_SCRIPT = b"<script>" + _script.read() + b"</script>"


def source_sha256(name):
    """The SHA-256 in Base64 of a file of statwell's source folder, as a
    Content-Security-Policy names it."""
    with open(os.path.join(SOURCE_DIR, "statwell", "pages", name), "rb") as source:
        return base64.b64encode(hashlib.sha256(source.read()).digest()).decode()


# The policy of statwell's own pages, its hashes made here from the sources.
PAGE_POLICY = ("default-src 'none'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'; "
               "style-src 'sha256-%s'; script-src 'sha256-%s'" % (source_sha256("page_style.css"),
                                                                  source_sha256("sort_tables.js")))


def without_own_script(page):
    """The page (bytes or text) with statwell's own sort script taken out,
    once: whatever script is left came from elsewhere."""
    own = OWN_SCRIPT if isinstance(page, bytes) else OWN_SCRIPT.decode()
    return page.replace(own, own[:0], 1)


class Response:
    def __init__(self, status, headers, body, reason=""):
        self.status = status
        self.reason = reason  # the status line's reason phrase
        self.headers = headers  # list of (name, value), in order
        self.body = body  # bytes

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")

    def header(self, name):
        values = [v for n, v in self.headers if n.lower() == name.lower()]
        return values[0] if values else None


def request(port, method, path, body=None, headers=None, timeout=60):
    """One HTTP request to 127.0.0.1:port, never through a proxy."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        reply = connection.getresponse()
        return Response(reply.status, reply.getheaders(), reply.read(), reply.reason)
    finally:
        connection.close()


class SampleProxy:
    """build/bin/sample_proxy on a free port (it prints the port it took)."""

    def __init__(self, build_dir, manager=MANAGER, password=PASSWORD, extra=()):
        command = [os.path.join(build_dir, "bin", "sample_proxy"), "--port", "0",
                   "--manager", manager, "--password", password, *extra]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        if not line.strip().isdigit():
            stop_process(self.process)
            raise RuntimeError("sample_proxy did not start")
        self.port = int(line)

    def stop(self):
        stop_process(self.process)
        self.process.stdout.close()


class Lighttpd:
    """lighttpd serving one CGI path, mapped to the statwell binary given.

    cgi_environment is handed to the CGI through setenv.add-environment, the
    only way in: lighttpd gives its CGI children a fresh environment."""

    def __init__(self, folder, statwell, cgi_environment, cgi_path=CGI_PATH, other_cgi=(), tls_pem=None):
        self.folder = folder
        self.tls_port = None
        self.log_path = os.path.join(folder, "error.log")
        self.stderr_path = os.path.join(folder, "stderr.log")
        documents = os.path.join(folder, "documents")
        os.makedirs(documents, exist_ok=True)
        cgi_environment = dict(cgi_environment)
        cgi_environment.update(sanitizer_environment(folder, "LD_PRELOAD" in cgi_environment))
        nonce = secrets.token_hex(8)
        with open(os.path.join(documents, "ready.txt"), "w") as ready:
            ready.write(nonce)
        environment = ",\n".join("  %s => %s" % (quote(k), quote(v))
                                 for k, v in sorted(cgi_environment.items()))
        # Further CGI programs beside statwell, each at a path of its own
        # (a benchmark's trivial program); the same environment.
        programs = [(cgi_path, statwell)] + list(other_cgi)
        aliases = ", ".join("%s => %s" % (quote(path), quote(program)) for path, program in programs)
        # lighttpd's strings take no backslash: a dot as a class of one.
        paths = "|".join(path.replace(".", "[.]") for path, _ in programs)
        for attempt in range(5):
            self.port = free_port()
            config = os.path.join(folder, "lighttpd.conf")
            with open(config, "w") as out:
                out.write(LIGHTTPD_CONFIG % {
                    "documents": quote(documents), "port": self.port,
                    "log": quote(self.log_path), "cgi_paths": quote("^(" + paths + ")$"),
                    "aliases": aliases, "environment": environment})
                if tls_pem:
                    self.tls_port = free_port()
                    out.write(LIGHTTPD_TLS % {"port": self.tls_port, "pem": quote(tls_pem)})
            with open(self.stderr_path, "ab") as stderr:
                self.process = subprocess.Popen(["lighttpd", "-D", "-f", config],
                                                stdin=subprocess.DEVNULL, stderr=stderr)
            if self._wait_ready(nonce):
                return
            stop_process(self.process)
        raise RuntimeError("lighttpd did not start:\n" + self.stop())

    def _wait_ready(self, nonce):
        # Ready when *our* server hands out the nonce; a port that another
        # process took in the meantime fails the check and we try again.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and self.process.poll() is None:
            try:
                if request(self.port, "GET", "/ready.txt", timeout=2).text == nonce:
                    return True
            except OSError:
                pass
            time.sleep(0.05)
        return False

    def stop(self):
        """Stops the server; returns its logs and the CGI's sanitizer reports.
        A CGI's reports are complete once its reply is: the reply ends when
        the CGI's output closes, at its exit, after the sanitizer spoke."""
        stop_process(self.process)
        texts = []
        reports = sorted(glob.glob(os.path.join(self.folder, "sanitizer.*")))
        for path in [self.log_path, self.stderr_path] + reports:
            try:
                with open(path, errors="replace") as log:
                    texts.append(log.read())
            except FileNotFoundError:
                pass
        return "\n".join(texts)


# HTTPS beside plain HTTP, on a port of its own, with a PEM file that holds
# the certificate and its key.
LIGHTTPD_TLS = """\
server.modules += ("mod_openssl")
$SERVER["socket"] == "127.0.0.1:%(port)d" {
  ssl.engine = "enable"
  ssl.pemfile = %(pem)s
}
"""


def make_certificate(folder, name="127.0.0.1"):
    """A throwaway self-signed certificate for 127.0.0.1 and its key in one
    PEM file; returns its path."""
    pem = os.path.join(folder, "server.pem")
    key = os.path.join(folder, "server.key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=" + name, "-addext", "subjectAltName=IP:" + name,
                    "-keyout", key, "-out", pem + ".crt"], check=True, capture_output=True)
    with open(pem, "w") as out:
        for part in (pem + ".crt", key):
            with open(part) as text:
                out.write(text.read())
    return pem


LIGHTTPD_CONFIG = """\
server.document-root = %(documents)s
server.bind = "127.0.0.1"
server.port = %(port)d
server.errorlog = %(log)s
server.modules = ("mod_alias", "mod_cgi", "mod_setenv")
alias.url = (%(aliases)s)
$HTTP["url"] =~ %(cgi_paths)s {
  cgi.assign = ("" => "")
}
setenv.add-environment = (
%(environment)s
)
"""


def quote(text):
    """A lighttpd configuration string; our paths and values never hold a
    quote or a backslash, which its strings would need escaped."""
    if '"' in text or "\\" in text:
        raise ValueError("cannot quote for lighttpd: " + text)
    return '"' + text + '"'


def wine_cgi(folder, runner, program):
    """A CGI program that runs the Windows program under Wine through
    runner (wine_run.sh and its prefix): lighttpd starts CGI programs with
    an environment of its own making, without PATH."""
    path = os.path.join(folder, "statwell-under-wine")
    with open(path, "w") as script:
        script.write("#!/bin/sh\nPATH=/usr/local/bin:/usr/bin:/bin\nexport PATH\nexec %s %s\n"
                     % (" ".join(shlex.quote(word) for word in runner), shlex.quote(program)))
    os.chmod(path, 0o755)
    return path


def wine_drive_path(path):
    """The path under Wine's drive Z:, the machine's root, with forward
    slashes, which Windows takes as well."""
    return "Z:" + path


def make_key_file(folder, name="token.key"):
    """A fresh 32-byte token key, readable by its owner only."""
    path = os.path.join(folder, name)
    with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600), "wb") as key:
        key.write(os.urandom(32))
    return path


def preload_environment(*libraries):
    """LD_PRELOAD for the CGI."""
    return {"LD_PRELOAD": ":".join(libraries)}


def sanitizer_environment(folder, preloading):
    """Options for a CGI built with the sanitizers (ignored by a plain
    build): reports, leaks included, into files in folder. With a preloaded
    library the runtime cannot come first in the library list, so that
    check is off."""
    log = "log_path=" + os.path.join(folder, "sanitizer")
    asan = [log] + (["verify_asan_link_order=0"] if preloading else [])
    return {"ASAN_OPTIONS": ":".join(asan), "UBSAN_OPTIONS": log + ":print_stacktrace=1"}


def check_clean(log):
    """Fails when the logs hold a sanitizer report."""
    if SANITIZER_REPORT.search(log):
        raise AssertionError("sanitizer report from the CGI:\n" + log)


def proxies_setting(*ports, hosts=("127.0.0.1", "localhost")):
    """STATWELL_PROXIES for the proxies on these ports of the loopback
    address, under each of the names the tests give it."""
    return " ".join("%s:%d" % (host, port) for port in ports for host in hosts)


class Site:
    """One sample_proxy and one lighttpd running statwell, in a fresh
    temporary folder; a context manager that stops both and removes the
    folder. statwell may contact the sample proxy and the proxies on the
    ports in proxy_ports, as 127.0.0.1 and localhost. Extra CGI environment
    comes in cgi_environment, which may set STATWELL_PROXIES itself."""

    def __init__(self, build_dir, statwell=None, cgi_environment=None,
                 proxy_options=(), with_proxy=True, proxy_ports=(), key_file_form=None, other_cgi=(),
                 tls=False):
        self.build_dir = build_dir
        self.cgi_path = CGI_PATH
        self._stack = contextlib.ExitStack()
        self.log = None
        try:
            self.folder = tempfile.mkdtemp(prefix="statwell-web-")
            self._stack.callback(shutil.rmtree, self.folder, True)
            self.key_file = make_key_file(self.folder)
            self.proxy = None
            if with_proxy:
                self.proxy = SampleProxy(build_dir, extra=proxy_options)
                self._stack.callback(self.proxy.stop)
            # A Windows program under Wine reads the key by its drive path.
            environment = {"STATWELL_KEY_FILE": key_file_form(self.key_file) if key_file_form else self.key_file}
            # The sessions that Log out ends, in the site's own folder.
            self.session_file = os.path.join(self.folder, "ended")
            environment["STATWELL_SESSION_FILE"] = (key_file_form(self.session_file) if key_file_form
                                                    else self.session_file)
            ports = ([self.proxy.port] if self.proxy else []) + list(proxy_ports)
            if ports:
                environment["STATWELL_PROXIES"] = proxies_setting(*ports)
            environment.update(cgi_environment or {})
            self.certificate = make_certificate(self.folder) if tls else None
            self._server_settings = (self.folder, statwell or os.path.join(build_dir, "bin", "statwell"),
                                     environment)
            self._other_cgi = other_cgi
            self.server = Lighttpd(*self._server_settings, other_cgi=other_cgi, tls_pem=self.certificate)
            self._stack.callback(self._stop_server)
        except BaseException:
            self._stack.close()
            raise

    def _stop_server(self):
        self.log = self.server.stop()

    def restart_server(self):
        """Stops the web server and starts a fresh one with the same
        settings, on a port of its own; the proxy, the key and the tokens
        made stay. Its logs stay in the site's folder, where close() reads
        them with the last server's."""
        self.server.stop()
        self.server = Lighttpd(*self._server_settings, other_cgi=self._other_cgi, tls_pem=self.certificate)

    def close(self):
        """Stops everything; returns the web server's logs and the CGI's
        sanitizer reports."""
        self._stack.close()
        return self.log or ""

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    @property
    def url(self):
        return "http://127.0.0.1:%d%s" % (self.server.port, self.cgi_path)

    def get(self, path_and_query):
        return request(self.server.port, "GET", path_and_query)

    def query(self, **parameters):
        """GET the CGI with the parameters given, percent-encoded."""
        return self.get(self.cgi_path + "?" + urllib.parse.urlencode(parameters))

    def post(self, **parameters):
        """POST the parameters form-encoded, as a browser submits the form."""
        return request(self.server.port, "POST", self.cgi_path,
                       body=urllib.parse.urlencode(parameters),
                       headers={"Content-Type": "application/x-www-form-urlencoded"})

    def login(self, host="127.0.0.1", manager=MANAGER, password=PASSWORD):
        """Submits the login form for the sample proxy; returns the reply."""
        return self.post(host=host, port=str(self.proxy.port), user_name=manager, passwd=password)


class Page(html.parser.HTMLParser):
    """What a test needs of a page: title, form and inputs, links, list
    items, table cells and the visible text."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.title = ""
        self.links = []  # (href, text)
        self.items = []  # (type attribute, text of the item, [hrefs])
        self.tables = []  # tables of rows of (tag, colspan, align, text)
        self.text = ""
        self.form = None  # attributes of the form
        self.inputs = {}  # input name: (type, value)
        self._in = []
        self._item = None
        self._link = None
        self._cell = None
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "title":
            self._in.append("title")
        elif tag == "a" and "href" in attrs:
            self._link = [attrs["href"], ""]
            if self._item:
                self._item[2].append(attrs["href"])
        elif tag == "li":
            self._item = [attrs.get("type"), "", []]
            self.items.append(self._item)
        elif tag == "form":
            self.form = attrs
        elif tag == "input":
            self.inputs[attrs.get("name")] = (attrs.get("type", "text").lower(), attrs.get("value"))
        elif tag == "table":
            self.tables.append([])
        elif tag == "tr" and self.tables:
            self.tables[-1].append([])
        elif tag in ("td", "th") and self.tables and self.tables[-1]:
            self._cell = [tag, int(attrs.get("colspan", "1")), attrs.get("align"), ""]

    def handle_endtag(self, tag):
        if tag == "title" and self._in:
            self._in.pop()
        elif tag == "ul":
            self._item = None
        elif tag == "a" and self._link:
            self.links.append(tuple(self._link))
            self._link = None
        elif tag in ("td", "th") and self._cell:
            self.tables[-1][-1].append(tuple(self._cell))
            self._cell = None

    def handle_data(self, data):
        if self._in:
            self.title += data
        if self._link:
            self._link[1] += data
        if self._item:
            self._item[1] += data
        if self._cell:
            self._cell[3] += data
        self.text += data


def link_parameters(href):
    """The query parameters of a statwell link, decoded."""
    query = urllib.parse.urlsplit(href).query
    return dict(urllib.parse.parse_qsl(query, keep_blank_values=True))


def token_bytes(token):
    """The sealed token's bytes (URL-safe Base64 without padding)."""
    return base64.urlsafe_b64decode(token + "=" * (-len(token) % 4))


def main():
    """Runs the unittest cases of the calling script; its first argument is
    the build folder, kept in BUILD_DIR."""
    import unittest
    global BUILD_DIR
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DIR [unittest options]" % sys.argv[0])
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(module="__main__", verbosity=2)


BUILD_DIR = None
