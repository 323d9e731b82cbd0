"""docs/deploy.md followed as written, on the machine's own stock Debian
Apache (mod_cgid), nginx with fcgiwrap, and lighttpd.

Each server section's snippet lives in docs/examples/ and the page must hold
it verbatim; the test installs that very file where the page says, enables
it the way the page says, and drives the site over HTTPS with a throwaway
self-signed certificate: the redirect from HTTP, the login form, a POST
login, a protected report through a token link, the access rule, and an
access log without the token.

All of it runs in a private mount and network namespace (private_views.py;
needs root, skipped without): /etc, /var/log and /usr/lib/cgi-bin are overlays whose
changes vanish with the namespace, /run is a fresh tmpfs, only loopback
exists, and names resolve from our own /etc/hosts alone. So the servers
listen on the ports 80 and 443 of the page, sample_proxy on the default
3128, and nothing of the machine changes.

    python3 tests/deploy/test_deploy.py BUILD_DIR
"""

import ast
import http.client
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import time
import unittest
import urllib.parse

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests", "web"))
sys.path.insert(0, os.path.join(TOP, "tests"))
from harness import Page, link_parameters, stop_process  # noqa: E402
import private_views  # noqa: E402

EXAMPLES = os.path.join(TOP, "docs", "examples")
FAIL2BAN_FILTER = os.path.join(EXAMPLES, "fail2ban", "filter.d", "statwell.conf")
DEPLOY_PAGE = os.path.join(TOP, "docs", "deploy.md")
SITE = "statwell.example.org"
CERTIFICATE = "/etc/ssl/certs/statwell.example.org.pem"
MANAGER, PASSWORD = "manager", "pa$$ word<&>"
BUILD_DIR = None

# The page's commands, run as root without "sudo ".
KEY_RECIPE = """\
    sudo install -d -m 0755 /etc/statwell
    sudo sh -c 'umask 077 && head -c 32 /dev/urandom > /etc/statwell/token.key'
    sudo chown www-data:www-data /etc/statwell/token.key
    sudo chmod 0400 /etc/statwell/token.key
"""
CERTIFICATE_RECIPE = """\
    sudo openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \\
        -days 30 -subj /CN=statwell.example.org -addext subjectAltName=DNS:statwell.example.org \\
        -addext basicConstraints=critical,CA:FALSE \\
        -keyout /etc/ssl/private/statwell.example.org.key -out /etc/ssl/certs/statwell.example.org.pem
"""
INSTALL_RECIPE = """\
    sudo install -m 0755 build/bin/statwell /usr/lib/cgi-bin/statwell
"""
APACHE_RECIPE = """\
    sudo a2enmod cgid ssl
    sudo cp docs/examples/apache2/statwell.conf /etc/apache2/sites-available/
    sudo a2ensite statwell
"""
NGINX_RECIPE = """\
    sudo cp docs/examples/nginx/statwell /etc/nginx/sites-available/
    sudo ln -s /etc/nginx/sites-available/statwell /etc/nginx/sites-enabled/
"""
LIGHTTPD_RECIPE = """\
    sudo cp docs/examples/lighttpd/50-statwell.conf /etc/lighttpd/conf-available/
    sudo lighttpd-enable-mod statwell
"""


def run_recipe(recipe, cwd=TOP):
    """Runs a page's shell lines as root (without their "sudo ")."""
    script = re.sub(r"^\s*sudo ", "", recipe.replace("\\\n", " "), flags=re.M)
    subprocess.run(["sh", "-ec", script], cwd=cwd, check=True, stdout=subprocess.DEVNULL)


class Client:
    """HTTP and HTTPS to the site, trusting only the throwaway certificate."""

    def __init__(self):
        self.context = ssl.create_default_context(cafile=CERTIFICATE)

    def request(self, method, path, body=None, scheme="https", source="127.0.0.1"):
        if scheme == "https":
            connection = http.client.HTTPSConnection(SITE, 443, context=self.context, timeout=10,
                                                     source_address=(source, 0))
        else:
            connection = http.client.HTTPConnection(SITE, 80, timeout=10, source_address=(source, 0))
        headers = {"Content-Type": "application/x-www-form-urlencoded"} if body else {}
        try:
            connection.request(method, path, body=body, headers=headers)
            reply = connection.getresponse()
            return reply.status, dict(reply.getheaders()), reply.read().decode("utf-8", "replace")
        finally:
            connection.close()


def wait_for_port(port, process, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            raise AssertionError("the server ended at start-up, status %d" % process.returncode)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    raise AssertionError("the server did not open port %d" % port)


def read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except FileNotFoundError:
        return ""


class Deploy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        private_views.private_name_service([SITE])
        run_recipe(KEY_RECIPE)
        run_recipe(CERTIFICATE_RECIPE)
        run_recipe(INSTALL_RECIPE.replace("build/bin/statwell", os.path.join(BUILD_DIR, "bin", "statwell")))
        with open(DEPLOY_PAGE) as page:
            cls.page = page.read()
        cls.proxy = subprocess.Popen([os.path.join(BUILD_DIR, "bin", "sample_proxy"), "--port", "3128",
                                      "--manager", MANAGER, "--password", PASSWORD],
                                     stdout=subprocess.PIPE, text=True)
        cls.proxy.stdout.readline()
        cls.client = Client()

    @classmethod
    def tearDownClass(cls):
        stop_process(cls.proxy)
        cls.proxy.stdout.close()

    def start(self, command, **options):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, **options)
        self.addCleanup(stop_process, process)
        wait_for_port(443, process)
        wait_for_port(80, process)
        return process

    def check_page_holds(self, *texts):
        for text in texts:
            self.assertIn(text, self.page)

    def check_site(self, server, access_log, error_log):
        """The visit of a manager and the access rule; then, with the
        server stopped (lighttpd writes its access log late), the logs."""
        try:
            token = self.visit()
        except BaseException:
            stop_process(server)
            sys.stderr.write("error logs:\n" + read(error_log) + read(os.path.join(os.path.dirname(error_log), "error.log")))
            raise
        stop_process(server)
        logged = read(access_log)
        self.assertRegex(logged, r'"GET /statwell HTTP/1\.1" 200 ')
        self.assertNotIn("auth=", logged)
        self.assertNotIn(token, logged)
        # statwell's line for the refused token reached the server's error
        # log, with its time and the client's address.
        errors = read(error_log)
        self.assertRegex(errors, r"statwell: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ 127\.0\.0\.1 token refused: it does not "
                         r"open \(damaged, or sealed under another key\) \(proxy localhost:3128\)")
        self.assertNotIn(token, errors)
        self.check_fail2ban(error_log)

    def check_fail2ban(self, error_log):
        """The package's fail2ban filter on the server's real error log:
        the two refused logins are matched, for the client that sent them,
        and no other line, the forged ones included."""
        if shutil.which("fail2ban-regex") is None:
            self.skipTest("fail2ban-regex is not installed")
        done = subprocess.run(["fail2ban-regex", "--out", "row", error_log, FAIL2BAN_FILTER],
                              capture_output=True, text=True, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        rows = [ast.literal_eval(line.rstrip(",")) for line in done.stdout.splitlines() if line.startswith("[")]
        self.assertEqual([row[0] for row in rows], ["127.0.0.1", "127.0.0.1"], read(error_log))
        refusals = [line for line in read(error_log).splitlines() if "login refused" in line]
        self.assertEqual(len(refusals), 3, "two refused logins and a host that only looks like one")

    def visit(self):
        """A manager's visit and a stranger's; returns the token seen."""
        status, headers, _ = self.client.request("GET", "/statwell", scheme="http")
        self.assertEqual(status, 301)
        self.assertEqual(headers["Location"], "https://%s/statwell" % SITE)

        status, headers, text = self.client.request("GET", "/statwell")
        self.assertEqual(status, 200, text)
        form = Page(text)
        self.assertEqual(form.form["action"], "/statwell")
        self.assertEqual(form.inputs["host"], ("text", "localhost"))
        self.assertEqual(form.inputs["port"], ("text", "3128"))
        self.assertEqual(headers.get("Referrer-Policy"), "no-referrer")

        # The form as a manager sends it: the default host and port reach
        # sample_proxy.
        body = urllib.parse.urlencode({"host": "localhost", "port": "3128", "user_name": MANAGER,
                                       "passwd": PASSWORD})
        status, _, text = self.client.request("POST", "/statwell", body=body)
        self.assertEqual(status, 200, text)
        menu = Page(text)
        self.assertEqual(menu.title, "Statwell@localhost: menu")
        link = [href for href, label in menu.links if link_parameters(href).get("operation") == "clients"][0]
        token = link_parameters(link)["auth"]
        self.assertTrue(token)

        status, _, text = self.client.request("GET", link)
        self.assertEqual(status, 200, text)
        self.assertEqual(Page(text).title, "Statwell@localhost: clients")

        # A token that does not open: the session has ended, the login form
        # comes back filled in, and a line goes to the error log.
        status, _, text = self.client.request("GET", link.replace(token, "A" * len(token)))
        self.assertEqual(status, 200, text)
        self.assertIn("Your session has ended", Page(text).text)
        self.assertEqual(Page(text).inputs["user_name"], ("text", MANAGER))
        # The menu's "Log out" link: the same form, and no token in it.
        logout = [href for href, label in menu.links if label == "Log out"]
        self.assertEqual(len(logout), 1)
        self.assertEqual(link_parameters(logout[0]).get("auth", ""), "")
        status, _, text = self.client.request("GET", logout[0])
        self.assertEqual((status, Page(text).title), (200, "Cache Manager Interface"))

        # A refused password, and a name that tries to end its quotes:
        # each a line of its own in the error log.
        for name in ("intruder", 'x" for proxy 10.9.9.9:1'):
            query = urllib.parse.urlencode({"host": "localhost", "port": "3128", "operation": "clients",
                                            "user_name": name, "passwd": "wrong"})
            status, _, text = self.client.request("GET", "/statwell?" + query)
            self.assertEqual(status, 403, text)

        # A proxy that STATWELL_PROXIES does not name is never contacted,
        # even when its name is made to look like a refused login.
        forged = urllib.parse.quote('statwell: 2026-01-01T00:00:00Z 10.9.9.9 login refused: manager "a" for proxy b')
        status, _, text = self.client.request("GET", "/statwell?host=%s&port=3129" % forged)
        self.assertEqual(status, 403, text)
        self.assertIn("not among the proxies that STATWELL_PROXIES names", Page(text).text)

        # Each failure answers its own status.
        for query, expected in [("host=localhost&port=70000", 400),   # no TCP port
                                ("host=proxy1.example.org&port=3128", 502)]:  # a name nobody knows here
            status, _, text = self.client.request("GET", "/statwell?" + query)
            self.assertEqual(status, expected, text)
            self.assertEqual(Page(text).title, "Cache Manager Error")

        # Anyone outside the allowed addresses is refused before the CGI runs.
        status, _, _ = self.client.request("GET", "/statwell", source="127.0.0.2")
        self.assertEqual(status, 403)
        return token

    def test_apache(self):
        text = read(os.path.join(EXAMPLES, "apache2", "statwell.conf"))
        self.check_page_holds(text, APACHE_RECIPE)
        run_recipe(APACHE_RECIPE)
        # The folders apache2ctl makes before it starts the server, which
        # here must be the process started, to be stopped by its id.
        for folder in ("/run/apache2/socks", "/run/lock/apache2"):
            os.makedirs(folder, exist_ok=True)
            os.chown(folder, 33, 33)
        server = self.start(["sh", "-c", ". /etc/apache2/envvars && exec apache2 -DFOREGROUND"])
        # Debian's own /cgi-bin/ alias reaches the same file, under the same rule.
        status, _, _ = self.client.request("GET", "/cgi-bin/statwell", source="127.0.0.2")
        self.assertEqual(status, 403)
        self.check_site(server, "/var/log/apache2/statwell-access.log", "/var/log/apache2/error.log")
        self.assertNotIn("AH00671", read("/var/log/apache2/error.log"))

    def test_nginx_with_fcgiwrap(self):
        text = read(os.path.join(EXAMPLES, "nginx", "statwell"))
        self.check_page_holds(text, NGINX_RECIPE)
        run_recipe(NGINX_RECIPE)
        # What Debian's fcgiwrap.socket unit does: the socket belongs to
        # www-data, and fcgiwrap runs as www-data with it as its standard input.
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind("/run/fcgiwrap.socket")
        os.chown("/run/fcgiwrap.socket", 33, 33)
        os.chmod("/run/fcgiwrap.socket", 0o660)
        listener.listen(16)
        fcgiwrap = subprocess.Popen(["setpriv", "--reuid=www-data", "--regid=www-data", "--init-groups",
                                     "/usr/sbin/fcgiwrap", "-f"], stdin=listener.fileno())
        self.addCleanup(stop_process, fcgiwrap)
        server = self.start(["nginx", "-g", "daemon off;"])
        self.check_site(server, "/var/log/nginx/statwell-access.log", "/var/log/nginx/error.log")

    def test_lighttpd(self):
        text = read(os.path.join(EXAMPLES, "lighttpd", "50-statwell.conf"))
        self.check_page_holds(text, LIGHTTPD_RECIPE)
        run_recipe(LIGHTTPD_RECIPE)
        run_recipe("lighttpd-enable-mod accesslog\n")
        server = self.start(["lighttpd", "-D", "-f", "/etc/lighttpd/lighttpd.conf"])
        self.check_site(server, "/var/log/lighttpd/access.log", "/var/log/lighttpd/breakage.log")
        self.assertNotIn("WARNING", read("/var/log/lighttpd/error.log"))

    def test_page_holds_the_recipes_run(self):
        self.check_page_holds(KEY_RECIPE, CERTIFICATE_RECIPE, INSTALL_RECIPE)
        key = os.stat("/etc/statwell/token.key")
        self.assertEqual((key.st_size, key.st_mode & 0o777, key.st_uid), (32, 0o400, 33))


def main():
    global BUILD_DIR
    if len(sys.argv) < 2:
        sys.exit("usage: %s BUILD_DIR [unittest options]" % sys.argv[0])
    if not private_views.inside():
        private_views.rerun_inside(["etc", "var/log", "usr/lib/cgi-bin"])
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    unittest.main(module="__main__", verbosity=2)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    main()
