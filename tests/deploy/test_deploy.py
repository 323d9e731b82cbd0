"""docs/deploy.md followed as written, on the machine's own stock Debian
Apache (mod_cgid), nginx with fcgiwrap, and lighttpd, from the Debian
package of this build.

The test builds the package, installs it with dpkg (its maintainer script
makes the token key), takes the server set-ups from where the package puts
them (conf-available for Apache and lighttpd, the examples for nginx's and
Apache's site), which the page must show verbatim, enables them the way
the page says and drives each server as the package and Debian leave its
whole configuration, over HTTPS with a throwaway self-signed certificate:
the redirect from HTTP, the login form, a POST login, a protected report
through a token link, the access rule. Then every path that could reach
the program, over HTTP and HTTPS, from allowed addresses (IPv4 and IPv6)
and another one: never the program's bytes, never one of its pages over
HTTP, and no token it handed out in any log of the server.

All of it runs in a private mount and network namespace (private_views.py;
needs root, skipped without): /etc, /usr and /var are overlays whose
changes vanish with the namespace, /run is a fresh tmpfs, only loopback
exists, and names resolve from our own /etc/hosts alone. So the servers
listen on the ports 80 and 443 of the page, sample_proxy on the default
3128, and nothing of the machine changes.

    python3 tests/deploy/test_deploy.py BUILD_DIR VERSION
"""

import ast
import base64
import os
import re
import shlex
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests"))
from support import private_views, stop_process, wait_for_port  # noqa: E402
from support.web import Page, link_parameters  # noqa: E402

EXAMPLES = os.path.join(TOP, "docs", "examples")
FAIL2BAN_FILTER = os.path.join(EXAMPLES, "fail2ban", "filter.d", "statwell.conf")
DEPLOY_PAGE = os.path.join(TOP, "docs", "deploy.md")
SITE = "statwell.example.org"
CERTIFICATE = "/etc/ssl/certs/statwell.example.org.pem"
KEY = "/etc/statwell/token.key"
MANAGER, PASSWORD = "manager", "pa$$ word<&>"
BUILD_DIR = None
VERSION = None

# The page's commands, run as root without "sudo ".
INSTALL_RECIPE = """\
    sudo apt install ./statwell_VERSION_amd64.deb
"""
KEY_RECIPE = """\
    sudo /usr/lib/cgi-bin/statwell --make-key --owner www-data
"""
REVOKE_RECIPE = """\
    sudo /usr/lib/cgi-bin/statwell --make-key --replace
"""
SESSIONS_RECIPE = """\
    sudo install -d -o www-data -g www-data -m 0700 /var/lib/statwell
"""
CERTIFICATE_RECIPE = """\
    sudo openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \\
        -days 30 -subj /CN=statwell.example.org -addext subjectAltName=DNS:statwell.example.org \\
        -addext basicConstraints=critical,CA:FALSE \\
        -keyout /etc/ssl/private/statwell.example.org.key -out /etc/ssl/certs/statwell.example.org.pem
"""
APACHE_RECIPE = """\
    sudo a2enmod cgid ssl
    sudo a2enconf statwell
    sudo cp /usr/share/doc/statwell/examples/apache2/statwell-site.conf /etc/apache2/sites-available/statwell.conf
    sudo a2ensite statwell
"""
APACHE_LOG_RECIPE = r"""
    sudo sed -i 's|^\(\s*\)CustomLog ${APACHE_LOG_DIR}/access.log combined$|\0 env=!statwell_request\n\1CustomLog ${APACHE_LOG_DIR}/access.log "%h %l %u %t \\"%m %U %H\\" %>s %b" env=statwell_request|' /etc/apache2/sites-available/000-default.conf
"""[1:]
NGINX_LOG_RECIPE = r"""
    sudo sed -i 's|^\(\s*\)server_name _;$|\0\n\1location ~ ^/(cgi-bin/)?statwell { access_log off; return 404; }|' /etc/nginx/sites-available/default
"""[1:]
NGINX_RECIPE = """\
    sudo cp /usr/share/doc/statwell/examples/nginx/statwell /etc/nginx/sites-available/
    sudo ln -s /etc/nginx/sites-available/statwell /etc/nginx/sites-enabled/
"""
FCGIWRAP_RECIPE = """\
    echo 'DAEMON_OPTS="-f -c 4"' | sudo tee /etc/default/fcgiwrap
    sudo systemctl restart fcgiwrap.service
"""
LIGHTTPD_RECIPE = """\
    sudo lighttpd-enable-mod accesslog statwell
"""

# A refused login as statwell writes it, for an address of the forger's
# choosing, which a client plants in the web server's own error lines:
# as it stands, after each prefix that a filter could anchor on, and after
# a line feed (in the path only, where a server decodes %0A).
FORGED_LINE = 'statwell: 2027-01-04T06:25:52Z %s login refused: manager "admin" for proxy localhost:3128'
FORGED_PREFIXES = ["", 'FastCGI sent in stderr: "', "AH01215: ", "\n"]
# Each way in names an address of its own, so a match tells which one won.
FORGED_ADDRESS = {"referer": "6.6.6.1", "user-agent": "6.6.6.2", "path": "6.6.6.3", "query": "6.6.6.4"}
SCRIPT_RECIPE = """\
    curl --silent --show-error --fail --data-urlencode host=localhost --data-urlencode port=3128 \\
        --data-urlencode operation=clients --data-urlencode user_name=manager \\
        --data-urlencode passwd@/etc/statwell/manager.password https://statwell.example.org/statwell
"""
FAIL2BAN_RECIPE = """\
    printf '[statwell-nginx]\\nenabled = true\\n' | sudo tee /etc/fail2ban/jail.d/statwell.local
    sudo fail2ban-client -t
"""
LOCAL_JAIL = "/etc/fail2ban/jail.d/statwell.local"
# An action that bans by writing the address down, and the settings that
# let fail2ban ban a loopback client at all.
RECORD_ACTION = """\
[Definition]
actionban = echo <ip> >> %s
actionunban =
"""

# The page's last step on each running server, and the signal of the
# Debian unit's reload.
# Prometheus's Basic credentials handed to the program (deploy.md §9).
APACHE_PROMETHEUS_RECIPE = r"""
      printf '<Directory /usr/lib/cgi-bin>\n    <Files statwell>\n        CGIPassAuth On\n    </Files>\n</Directory>\n' | sudo tee /etc/apache2/conf-available/statwell-prometheus.conf
      sudo a2enconf statwell-prometheus
"""[1:]
NGINX_PROMETHEUS_RECIPE = r"""
      sudo sed -i 's|^\(\s*\)include fastcgi_params;$|\0\n\1fastcgi_param HTTP_AUTHORIZATION $http_authorization;|' /etc/nginx/sites-available/statwell
"""[1:]
APACHE_SERVICE = "    sudo systemctl restart apache2\n"
NGINX_SERVICE = "    sudo systemctl reload nginx\n"
LIGHTTPD_SERVICE = "    sudo systemctl restart lighttpd\n"
RELOAD_SIGNAL = {"apache2": signal.SIGUSR1, "nginx": signal.SIGHUP, "lighttpd": signal.SIGUSR1}

# Every path that could reach the program, and the addresses asked from:
# two the access rules admit, one they do not.
DOORS = ["/statwell", "/statwell/", "/statwell/x", "/statwell/..%2f", "/cgi-bin/statwell", "/cgi-bin/statwell/x"]
ALLOWED = ["127.0.0.1", "::1"]
OTHER = "127.0.0.2"


def run_recipe(recipe, cwd=TOP):
    """Runs a page's shell lines as root (without their "sudo ", at the
    line's start or after a pipe)."""
    script = re.sub(r"(^\s*|\|\s*)sudo ", r"\1", recipe.replace("\\\n", " "), flags=re.M)
    subprocess.run(["sh", "-ec", script], cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def request(method, path, body=None, scheme="https", source="127.0.0.1", host=SITE, headers=(), timeout=10):
    """One HTTP/1.0 exchange with the server on port 80 or 443 of the
    loopback address of source's family, naming host (and sending it as
    the TLS server name) and sending the further header lines given as
    (name, value) pairs; gives (status, headers, body bytes). Only the
    throwaway certificate is trusted."""
    family = socket.AF_INET6 if ":" in source else socket.AF_INET
    address = "::1" if family == socket.AF_INET6 else "127.0.0.1"
    raw = socket.socket(family, socket.SOCK_STREAM)
    raw.settimeout(timeout)
    raw.bind((source, 0))
    raw.connect((address, 443 if scheme == "https" else 80))
    connection = raw
    if scheme == "https":
        connection = ssl.create_default_context(cafile=CERTIFICATE).wrap_socket(raw, server_hostname=host)
    try:
        head = "%s %s HTTP/1.0\r\nHost: %s\r\n" % (method, path, host)
        head += "".join("%s: %s\r\n" % pair for pair in headers)
        data = (body or "").encode()
        if body is not None:
            head += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: %d\r\n" % len(data)
        connection.sendall(head.encode() + b"\r\n" + data)
        reply = b""
        while True:
            try:
                piece = connection.recv(65536)
            except ssl.SSLError:
                break
            if not piece:
                break
            reply += piece
    finally:
        connection.close()
    header, _, content = reply.partition(b"\r\n\r\n")
    lines = header.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(lines[0].split()[1]), headers, content


class Dripper:
    """A proxy on [::1]:3128 that answers one byte every half second until
    stopped; serving is set once a request reached it."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET6, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("::1", 3128))
        self.listener.listen(4)
        self.serving = threading.Event()
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.serve)
        self.thread.start()

    def serve(self):
        self.listener.settimeout(0.2)
        while not self.stopping.is_set():
            try:
                connection, _ = self.listener.accept()
            except socket.timeout:
                continue
            with connection:
                connection.recv(65536)
                self.serving.set()
                for byte in b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + b"x" * 100000:
                    if self.stopping.wait(0.5):
                        break
                    try:
                        connection.sendall(bytes([byte]))
                    except OSError:
                        break

    def stop(self):
        self.stopping.set()
        if self.thread.is_alive():
            self.thread.join()
        self.listener.close()


def stop_group(process):
    """Stops a process we started in a session of its own, and the
    workers it started, by its process group."""
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()


def environment_file(path):
    """The variables of a file as systemd's EnvironmentFile= reads it."""
    variables = {}
    for line in read(path).splitlines():
        name, equals, value = line.strip().partition("=")
        if equals and not name.startswith("#"):
            variables[name.strip()] = " ".join(shlex.split(value))
    return variables


def children_of(pid):
    """The process ids of the children of process pid."""
    found = set()
    for task in os.listdir("/proc/%d/task" % pid):
        with open("/proc/%d/task/%s/children" % (pid, task)) as f:
            found |= {int(child) for child in f.read().split()}
    return found


def world_readable(path):
    """Whether any user may read the file at path: it and the search of
    every folder above it are open to others."""
    if not os.stat(path).st_mode & 0o004:
        return False
    folder = os.path.dirname(path)
    while folder != "/":
        if not os.stat(folder).st_mode & 0o001:
            return False
        folder = os.path.dirname(folder)
    return True


def text_of(content):
    return content.decode("utf-8", "replace")


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except (FileNotFoundError, IsADirectoryError):
        return ""


def logs_of(folder):
    """Every file below folder with its text."""
    found = {}
    for directory, _, names in os.walk(folder):
        for name in names:
            found[os.path.join(directory, name)] = read(os.path.join(directory, name))
    return found


def is_statwell_page(content):
    """Whether a reply body is a page the program wrote."""
    title = Page(text_of(content)).title
    return title.startswith("Cache Manager") or title.startswith("Statwell@")


class Deploy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        private_views.private_name_service([SITE])
        with open(DEPLOY_PAGE) as page:
            cls.page = page.read()
        cls.out = tempfile.mkdtemp(prefix="statwell-deploy-")
        subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                        "-B", cls.out], check=True, capture_output=True, timeout=120)
        subprocess.run(["dpkg", "-i", os.path.join(cls.out, "statwell_%s_amd64.deb" % VERSION)], check=True,
                       capture_output=True, timeout=120)
        run_recipe(CERTIFICATE_RECIPE)
        cls.proxy = subprocess.Popen([os.path.join(BUILD_DIR, "bin", "sample_proxy"), "--port", "3128",
                                      "--manager", MANAGER, "--password", PASSWORD],
                                     stdout=subprocess.PIPE, text=True)
        cls.proxy.stdout.readline()

    @classmethod
    def tearDownClass(cls):
        stop_process(cls.proxy)
        cls.proxy.stdout.close()
        shutil.rmtree(cls.out, ignore_errors=True)

    def start(self, command, ports=(443, 80)):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL)
        self.addCleanup(stop_process, process)
        for port in ports:
            wait_for_port(port, process)
        return process

    def set_up_running(self, command, recipes, service):
        """The server started as Debian leaves it, then the page's steps
        run on it as written, its last one the unit's reload (the unit's
        signal) or restart (a stop and a fresh start). Gives the server's
        process, serving HTTPS."""
        self.check_page_holds(service)
        server = self.start(command, ports=(80,))
        for recipe in recipes:
            run_recipe(recipe)
        action, name = service.split()[2:4]
        if action == "reload":
            # Done once the workers of the old configuration are gone.
            old_workers = children_of(server.pid)
            os.kill(server.pid, RELOAD_SIGNAL[name])
            deadline = time.monotonic() + 15
            while any(os.path.exists("/proc/%d" % pid) for pid in old_workers) and time.monotonic() < deadline:
                time.sleep(0.05)
        else:
            stop_process(server)
            server = self.start(command, ports=())
        wait_for_port(443, server)
        wait_for_port(80, server)
        return server

    def check_scrape(self):
        """Prometheus's scrape of a protected report with basic_auth, as
        the page's set-up hands the header over: the report's numbers; and
        without the header the proxy's refusal, as data."""
        path = "/statwell?format=prometheus&host=localhost&port=3128&operation=clients"
        basic = base64.b64encode(("%s:%s" % (MANAGER, PASSWORD)).encode()).decode()
        status, headers, content = request("GET", path, headers=[("Authorization", "Basic " + basic)])
        text = text_of(content)
        self.assertEqual((status, headers.get("content-type")), (200, "text/plain; version=0.0.4; charset=utf-8"),
                         text)
        self.assertIn("\nstatwell_up 1\n", text)
        self.assertIn('statwell_report_value{operation="clients",', text)
        status, _, content = request("GET", path)
        self.assertEqual(status, 200)
        self.assertIn('statwell_error{cause="refused"} 1', text_of(content))

    def check_page_holds(self, *texts):
        for text in texts:
            self.assertIn(text, self.page)

    def check_shipped(self, example, installed):
        """The file the package installs is the example that the page shows."""
        text = read(os.path.join(EXAMPLES, example))
        self.assertEqual(read(installed), text)
        self.check_page_holds(text)

    def check_site(self, server, access_log, error_log, jail):
        """The visit of a manager, the access rule and every side door;
        then, with the server stopped (lighttpd writes its access log
        late), the logs."""
        try:
            tokens = self.visit()
            tokens |= self.check_doors(tokens)
            self.forge_refusals()
        except BaseException:
            stop_process(server)
            sys.stderr.write("error logs:\n" + read(error_log) + read(os.path.join(os.path.dirname(error_log), "error.log")))
            raise
        stop_process(server)
        # The lines of the server's own that carry a request's query
        # string, passwords of scripts included, stay out of what anyone
        # may read.
        self.assertFalse(world_readable(error_log), error_log)
        logged = read(access_log)
        self.assertRegex(logged, r'"GET /statwell HTTP/1\.0" 200 ')
        self.assertNotIn("auth=", logged)
        # No token handed out, and no password, is in any log of the server's.
        for path, text in logs_of(os.path.dirname(access_log)).items():
            for token in tokens:
                self.assertNotIn(token, text, path)
            self.assertNotIn(PASSWORD, text, path)
        # statwell's line for the refused token reached the server's error log.
        self.assertIn("token refused: it does not open (damaged, or sealed under another key) "
                      "(proxy localhost:3128)", read(error_log))
        # ... and with its time and the client's address.
        errors = read(error_log)
        self.assertRegex(errors, r"statwell: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ 127\.0\.0\.1 token refused: it does not "
                         r"open \(damaged, or sealed under another key\) \(proxy localhost:3128\)")
        self.check_fail2ban(error_log, "nginx" if jail == "statwell-nginx" else "normal")
        self.check_jail(jail)

    def check_fail2ban(self, error_log, mode):
        """The package's fail2ban filter on the server's real error log:
        the two refused logins are matched, for the client that sent them,
        and no other line, the forged ones included."""
        if shutil.which("fail2ban-regex") is None:
            self.skipTest("fail2ban-regex is not installed")
        done = subprocess.run(["fail2ban-regex", "--out", "row", error_log, "%s[mode=%s]" % (FAIL2BAN_FILTER, mode)],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [ast.literal_eval(line.rstrip(",")) for line in done.stdout.splitlines() if line.startswith("[")]
        self.assertEqual([row[0] for row in rows], ["127.0.0.1", "127.0.0.1"], read(error_log))
        refusals = [line for line in read(error_log).splitlines()
                    if "login refused" in line and " 6.6.6." not in line]
        self.assertEqual(len(refusals), 3, "two refused logins and a host that only looks like one")

    def forge_refusals(self):
        """Requests that make the server write an error line of its own
        (a path the access rule denies, a missing file, a forbidden one),
        each carrying a forged refused login in its Referer, User-Agent,
        path or query."""
        for prefix in FORGED_PREFIXES:
            def forged(way):
                return prefix + FORGED_LINE % FORGED_ADDRESS[way]
            quoted = {way: urllib.parse.quote(forged(way), safe="") for way in FORGED_ADDRESS}
            for scheme in ("http", "https"):
                for target, source in (("/statwell", OTHER), ("/no-such-file.txt", "127.0.0.1"),
                                       ("/.htaccess", "127.0.0.1")):
                    sent = [(target + "?x=" + quoted["query"], ())]
                    if "\n" not in prefix:
                        sent.append((target, (("Referer", forged("referer")), ("User-Agent", forged("user-agent")))))
                    sent.append(((target + "/" if target == "/statwell" else "/") + quoted["path"], ()))
                    for path, headers in sent:
                        status, _, _ = request("GET", path, scheme=scheme, source=source, headers=headers)
                        self.assertIn(status, (301, 302, 400, 403, 404), path)

    def refuse_two_logins(self):
        """A refused password, and a name that tries to end its quotes:
        each a line of its own in the error log."""
        for name in ("intruder", 'x" for proxy 10.9.9.9:1'):
            query = urllib.parse.urlencode({"host": "localhost", "port": "3128", "operation": "clients",
                                            "user_name": name, "passwd": "wrong"})
            status, _, content = request("GET", "/statwell?" + query)
            self.assertEqual(status, 403, content)

    def visit(self):
        """A manager's visit and a stranger's; returns the tokens seen."""
        status, headers, _ = request("GET", "/statwell", scheme="http")
        self.assertEqual(status, 301)
        self.assertEqual(headers["location"], "https://%s/statwell" % SITE)

        for source in ALLOWED:
            status, headers, content = request("GET", "/statwell", source=source)
            self.assertEqual(status, 200, source)
            form = Page(text_of(content))
            self.assertEqual(form.form["action"], "/statwell")
            self.assertEqual(form.inputs["host"], ("text", "localhost"))
            self.assertEqual(form.inputs["port"], ("text", "3128"))
            self.assertEqual(headers.get("referrer-policy"), "no-referrer")

        # The form as a manager sends it: the default host and port reach
        # sample_proxy.
        body = urllib.parse.urlencode({"host": "localhost", "port": "3128", "user_name": MANAGER,
                                       "passwd": PASSWORD})
        status, _, content = request("POST", "/statwell", body=body)
        self.assertEqual(status, 200, content)
        menu = Page(text_of(content))
        self.assertEqual(menu.title, "Statwell@localhost: menu")
        link = [href for href, label in menu.links if link_parameters(href).get("operation") == "clients"][0]
        token = link_parameters(link)["auth"]
        self.assertTrue(token)

        status, _, content = request("GET", link)
        self.assertEqual(status, 200, content)
        self.assertEqual(Page(text_of(content)).title, "Statwell@localhost: clients")

        # A script's request, as the page shows it: the password in a POST
        # body, read from a file.
        self.check_page_holds(SCRIPT_RECIPE)
        private_views.write("/etc/statwell/manager.password", PASSWORD)
        os.chmod("/etc/statwell/manager.password", 0o600)
        script = re.sub(r"^\s*", "", SCRIPT_RECIPE.replace("\\\n", " "), flags=re.M)
        done = subprocess.run(["sh", "-ec", script], capture_output=True, timeout=30,
                              env=dict(os.environ, CURL_CA_BUNDLE=CERTIFICATE))
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(Page(text_of(done.stdout)).title, "Statwell@localhost: clients")

        # A token that does not open: the session has ended, the login form
        # comes back filled in, and a line goes to the error log.
        status, _, content = request("GET", link.replace(token, "A" * len(token)))
        self.assertEqual(status, 200, content)
        self.assertIn("Your session has ended", Page(text_of(content)).text)
        self.assertEqual(Page(text_of(content)).inputs["user_name"], ("text", MANAGER))
        # The menu's "Log out" link carries its token and ends the session
        # in the package's folder of ended sessions: the report's link, of
        # the same session, is refused from then on. A second login's, so
        # the first session's token serves the checks that follow.
        status, _, content = request("POST", "/statwell", body=body)
        second = Page(text_of(content))
        ended_link = [href for href, label in second.links if link_parameters(href).get("operation") == "clients"][0]
        logout = [href for href, label in second.links if label == "Log out"]
        self.assertEqual(len(logout), 1)
        self.assertEqual(link_parameters(logout[0]).get("operation"), "logout")
        self.assertEqual(link_parameters(logout[0]).get("auth"), link_parameters(ended_link)["auth"])
        status, _, content = request("GET", logout[0])
        self.assertEqual((status, Page(text_of(content)).title), (200, "Cache Manager Interface"))
        self.assertIn("You have logged out", Page(text_of(content)).text)
        status, _, content = request("GET", ended_link)
        self.assertEqual(status, 200, content)
        self.assertIn("Your session has ended", Page(text_of(content)).text)
        status, _, content = request("GET", link)
        self.assertEqual(Page(text_of(content)).title, "Statwell@localhost: clients", "the first session is open")

        self.refuse_two_logins()

        # A proxy that STATWELL_PROXIES does not name is never contacted,
        # even when its name is made to look like a refused login.
        forged = urllib.parse.quote('statwell: 2026-01-01T00:00:00Z 10.9.9.9 login refused: manager "a" for proxy b')
        status, _, content = request("GET", "/statwell?host=%s&port=3129" % forged)
        self.assertEqual(status, 403, content)
        self.assertIn("not among the proxies that STATWELL_PROXIES names", Page(text_of(content)).text)

        # Each failure answers its own status.
        for query, expected in [("host=localhost&port=70000", 400),   # no TCP port
                                ("host=::1&port=3128", 502)]:  # allowed, and nothing listens there
            status, _, content = request("GET", "/statwell?" + query)
            self.assertEqual(status, expected, content)
            self.assertEqual(Page(text_of(content)).title, "Cache Manager Error")

        # Anyone outside the allowed addresses is refused before the CGI runs.
        status, _, _ = request("GET", "/statwell", source=OTHER)
        self.assertEqual(status, 403)
        return {token}

    def check_doors(self, tokens):
        """Every path that could reach the program, by every scheme, from
        every address, under the site's name and (over HTTP, where
        Debian's default site answers) another. The program's own path
        gets the query of a manager's link, token included, from the
        allowed addresses; the other paths get it without the token (a
        server logs whatever it is asked, and no link of the program's
        points there). Returns the tokens of the pages that came back."""
        token = next(iter(tokens))
        seen = set()
        for path in DOORS:
            for scheme in ("http", "https"):
                for source in ALLOWED + [OTHER]:
                    for host in (SITE, "localhost") if scheme == "http" else (SITE,):
                        query = "?host=localhost&port=3128&operation=menu"
                        # A manager's link, or one typed over plain HTTP to
                        # the server's default site.
                        if path == "/statwell" and (host == SITE and source != OTHER or host == "localhost"):
                            query += "&auth=" + token
                        with self.subTest(path=path, scheme=scheme, source=source, host=host):
                            status, headers, content = request("GET", path + query, scheme=scheme, source=source,
                                                               host=host)
                            self.assertNotIn(b"\x7fELF", content, "the program's bytes")
                            self.assertNotIn("octet-stream", headers.get("content-type", ""))
                            page = is_statwell_page(content)
                            if scheme == "http" or source == OTHER:
                                self.assertFalse(page, "a page of the program, status %d" % status)
                                if path == "/statwell":
                                    self.assertIn(status, (301, 302, 403, 404), "a redirect or a refusal")
                            elif page:
                                self.assertEqual(status, 200)
                                seen |= self.follow_links(content)
        return seen

    def follow_links(self, content):
        """Follows the report link of a page of the program as a browser
        would; returns the tokens the pages carried."""
        links = Page(text_of(content)).links
        tokens = {link_parameters(href).get("auth") for href, _ in links} - {None, ""}
        for href, _ in links[:1]:
            status, _, following = request("GET", href)
            self.assertEqual(status, 200, following)
            tokens |= {link_parameters(h).get("auth") for h, _ in Page(text_of(following)).links} - {None, ""}
        return tokens

    def test_apache(self):
        self.check_shipped("apache2/statwell.conf", "/etc/apache2/conf-available/statwell.conf")
        self.check_shipped("apache2/statwell-site.conf", "/usr/share/doc/statwell/examples/apache2/statwell-site.conf")
        # The folders apache2ctl makes before it starts the server, which
        # here must be the process started, to be stopped by its id.
        for folder in ("/run/apache2/socks", "/run/lock/apache2"):
            os.makedirs(folder, exist_ok=True)
            os.chown(folder, 33, 33)
        self.check_page_holds(APACHE_RECIPE, APACHE_LOG_RECIPE, APACHE_PROMETHEUS_RECIPE)
        server = self.set_up_running(["sh", "-c", ". /etc/apache2/envvars && exec apache2 -DFOREGROUND"],
                                     [APACHE_RECIPE, APACHE_LOG_RECIPE, APACHE_PROMETHEUS_RECIPE], APACHE_SERVICE)
        self.check_scrape()
        self.assertIn("env=statwell_request", read("/etc/apache2/sites-available/000-default.conf"))
        self.check_site(server, "/var/log/apache2/statwell-access.log", "/var/log/apache2/error.log", "statwell-apache")
        self.assertNotIn("AH00671", read("/var/log/apache2/error.log"))

    def test_nginx_with_fcgiwrap(self):
        self.check_shipped("nginx/statwell", "/usr/share/doc/statwell/examples/nginx/statwell")
        # What Debian's fcgiwrap units do: fcgiwrap.socket makes the socket,
        # owned by www-data; fcgiwrap.service runs fcgiwrap as www-data with
        # it as its standard input and the options of /etc/default/fcgiwrap.
        self.check_page_holds(FCGIWRAP_RECIPE)
        run_recipe(FCGIWRAP_RECIPE.splitlines()[0] + "\n")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind("/run/fcgiwrap.socket")
        os.chown("/run/fcgiwrap.socket", 33, 33)
        os.chmod("/run/fcgiwrap.socket", 0o660)
        listener.listen(16)
        options = shlex.split(environment_file("/etc/default/fcgiwrap")["DAEMON_OPTS"])
        fcgiwrap = subprocess.Popen(["setpriv", "--reuid=www-data", "--regid=www-data", "--init-groups",
                                     "/usr/sbin/fcgiwrap"] + options, stdin=listener.fileno(), start_new_session=True)
        self.addCleanup(stop_group, fcgiwrap)
        self.check_page_holds(NGINX_RECIPE, NGINX_LOG_RECIPE, NGINX_PROMETHEUS_RECIPE)
        server = self.set_up_running(["nginx", "-g", "daemon off;"],
                                     [NGINX_RECIPE, NGINX_LOG_RECIPE, NGINX_PROMETHEUS_RECIPE], NGINX_SERVICE)
        self.check_scrape()
        self.assertIn("access_log off; return 404;", read("/etc/nginx/sites-available/default"))
        self.check_slow_proxy_holds_nobody()
        self.check_site(server, "/var/log/nginx/statwell-access.log", "/var/log/nginx/error.log", "statwell-nginx")

    def check_slow_proxy_holds_nobody(self):
        """A proxy that drips its reply, a byte every half second, holds
        the request that asked it and no other: the login form comes at
        once meanwhile."""
        dripper = Dripper()
        self.addCleanup(dripper.stop)
        slow = threading.Thread(target=lambda: request("GET", "/statwell?host=::1&port=3128&operation=menu",
                                                       timeout=120))
        slow.start()
        self.assertTrue(dripper.serving.wait(15), "statwell never reached the dripping proxy")
        started = time.monotonic()
        status, _, content = request("GET", "/statwell", timeout=10)
        waited = time.monotonic() - started
        self.assertEqual(status, 200, content)
        self.assertLess(waited, 5, "the login form waited behind the slow request")
        dripper.stop()
        slow.join(60)

    def test_lighttpd(self):
        self.check_shipped("lighttpd/50-statwell.conf", "/etc/lighttpd/conf-available/50-statwell.conf")
        # Debian's /cgi-bin/ for the other CGI programs of the server: the
        # program is not served there either.
        self.check_page_holds(LIGHTTPD_RECIPE)
        server = self.set_up_running(["lighttpd", "-D", "-f", "/etc/lighttpd/lighttpd.conf"],
                                     [LIGHTTPD_RECIPE, "lighttpd-enable-mod cgi\n"], LIGHTTPD_SERVICE)
        self.check_scrape()
        self.check_site(server, "/var/log/lighttpd/access.log", "/var/log/lighttpd/breakage.log", "statwell-lighttpd")
        self.assertNotIn("WARNING", read("/var/log/lighttpd/error.log"))

    def check_jail(self, jail):
        """The server's jail, enabled in a .local as the page says, passes
        fail2ban-client -t."""
        if shutil.which("fail2ban-client") is None:
            self.skipTest("fail2ban is not installed")
        self.check_page_holds(FAIL2BAN_RECIPE)
        private_views.write("/etc/fail2ban/jail.d/defaults-debian.conf", "[sshd]\nenabled = false\n")
        try:
            run_recipe(FAIL2BAN_RECIPE.replace("statwell-nginx", jail))
            self.assertEqual(read(LOCAL_JAIL), "[%s]\nenabled = true\n" % jail)
        finally:
            os.unlink(LOCAL_JAIL)

    def test_fail2ban_server(self):
        """The real fail2ban-server, in a zone east and one west of UTC,
        counts a fresh refused login at once and bans its address on the
        fifth."""
        if shutil.which("fail2ban-server") is None:
            self.skipTest("fail2ban is not installed")
        private_views.write("/etc/fail2ban/jail.d/defaults-debian.conf", "[sshd]\nenabled = false\n")
        self.addCleanup(lambda: os.path.exists(LOCAL_JAIL) and os.unlink(LOCAL_JAIL))
        folder = tempfile.mkdtemp(prefix="statwell-fail2ban-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        log, bans = os.path.join(folder, "breakage.log"), os.path.join(folder, "banned")
        open(log, "w").close()
        private_views.write("/etc/fail2ban/action.d/statwell-record.conf", RECORD_ACTION % bans)
        private_views.write("/etc/fail2ban/fail2ban.local", "[Definition]\ndbfile = :memory:\n")
        private_views.write(LOCAL_JAIL, "[statwell-lighttpd]\nenabled = true\nlogpath = %s\nbackend = polling\n"
                            "banaction = statwell-record\nignoreself = false\n" % log)
        for number, zone in enumerate(("Europe/Berlin", "America/New_York")):
            with self.subTest(zone=zone):
                self.check_fail2ban_server(zone, log, bans, "192.0.2.%d" % (71 + number), folder)

    def check_fail2ban_server(self, zone, log, bans, address, folder):
        """fail2ban-server under TZ=zone on log, where statwell's refused
        logins for address land as lighttpd writes them."""
        socket_path = os.path.join(folder, "fail2ban.sock")
        server = subprocess.Popen(["fail2ban-server", "-xf", "-s", socket_path, "-p",
                                   os.path.join(folder, "fail2ban.pid"), "--logtarget",
                                   os.path.join(folder, "fail2ban.log"), "start"],
                                  env=dict(os.environ, TZ=zone), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.addCleanup(stop_process, server)

        def status():
            done = subprocess.run(["fail2ban-client", "-s", socket_path, "status", "statwell-lighttpd"],
                                  capture_output=True, text=True, timeout=30)
            return done.stdout if done.returncode == 0 else ""

        def wait_for(what, seconds=15):
            deadline = time.monotonic() + seconds
            while not what():
                if time.monotonic() > deadline or server.poll() is not None:
                    return False
                time.sleep(0.1)
            return True

        self.assertTrue(wait_for(lambda: "Currently failed" in status()), read(os.path.join(folder, "fail2ban.log")))
        for attempt in range(5):
            self.refuse_login(address, log)
            if attempt == 0:
                self.assertTrue(wait_for(lambda: re.search(r"Currently failed:\s+1\b", status()), 10),
                                status() + read(os.path.join(folder, "fail2ban.log")))
        self.assertTrue(wait_for(lambda: address in read(bans), 10), status() + read(os.path.join(folder, "fail2ban.log")))
        subprocess.run(["fail2ban-client", "-s", socket_path, "stop"], capture_output=True, timeout=30)
        server.wait(timeout=30)

    def refuse_login(self, address, log):
        """The installed statwell as lighttpd runs it, for a client at
        address with a wrong password; its standard error goes to log."""
        environment = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "SCRIPT_NAME": "/statwell",
                       "REQUEST_METHOD": "GET", "REMOTE_ADDR": address, "QUERY_STRING":
                       "host=localhost&port=3128&operation=clients&user_name=intruder&passwd=wrong"}
        # As the web server's account: the key is www-data's alone.
        with open(log, "a") as errors:
            subprocess.run(["setpriv", "--reuid=www-data", "--regid=www-data", "--init-groups",
                            "/usr/lib/cgi-bin/statwell"], env=environment, stdout=subprocess.DEVNULL, stderr=errors,
                           timeout=30)
        self.assertIn(address + " login refused", read(log))

    def test_page_holds_the_key_recipes_run(self):
        self.check_page_holds(INSTALL_RECIPE.replace("VERSION", VERSION), KEY_RECIPE, REVOKE_RECIPE,
                              CERTIFICATE_RECIPE, SESSIONS_RECIPE)
        # The package made the folder of ended sessions; by hand, the same.
        made = os.stat("/var/lib/statwell")
        self.assertEqual((made.st_mode & 0o777, made.st_uid, made.st_gid), (0o700, 33, 33))
        shutil.rmtree("/var/lib/statwell")
        run_recipe(SESSIONS_RECIPE)
        made = os.stat("/var/lib/statwell")
        self.assertEqual((made.st_mode & 0o777, made.st_uid, made.st_gid), (0o700, 33, 33))
        # The package made the key; by hand, the same command.
        key = os.stat(KEY)
        self.assertEqual((key.st_size, key.st_mode & 0o777, key.st_uid), (32, 0o400, 33))
        os.unlink(KEY)
        run_recipe(KEY_RECIPE)
        with open(KEY, "rb") as f:
            made = f.read()
        key = os.stat(KEY)
        self.assertEqual((len(made), key.st_mode & 0o777, key.st_uid, key.st_gid), (32, 0o400, 33, 33))
        # A new key in its place, for the same account.
        run_recipe(REVOKE_RECIPE)
        with open(KEY, "rb") as f:
            self.assertNotEqual(f.read(), made)
        key = os.stat(KEY)
        self.assertEqual((key.st_size, key.st_mode & 0o777, key.st_uid), (32, 0o400, 33))


def main():
    global BUILD_DIR, VERSION
    if len(sys.argv) < 3:
        sys.exit("usage: %s BUILD_DIR VERSION [unittest options]" % sys.argv[0])
    for tool in ("cpack", "dpkg", "apache2", "nginx", "lighttpd", "fcgiwrap"):
        if shutil.which(tool) is None and not os.path.exists("/usr/sbin/" + tool):
            print("skipped: %s is not installed" % tool)
            sys.exit(private_views.SKIP)
    if not private_views.inside():
        private_views.rerun_inside(["etc", "usr", "var"])
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    unittest.main(module="__main__", verbosity=2)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    main()
