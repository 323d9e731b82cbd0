"""The hostile stand-in proxy's replies (tests/support/hostile.py) through
statwell behind the machine's stock Debian nginx with fcgiwrap and Apache
(mod_cgid), and lighttpd: the same checks as under the web tests' own
lighttpd, on the servers that acted on what a reply's header block said
(nginx served the file that X-Accel-Redirect named, Apache showed the
repeated code of the "Status:" line). Then headless Chromium, when the
browser tests' packages are there, proves that a 1xx reply's script does
not run behind any of them and that nginx never serves its internal
location.

Each server runs on a configuration of ours, on a loopback port, inside a
private mount and network namespace (private_views.py; needs root, skipped
without): /etc, /var/log and /usr/lib/cgi-bin are overlays, /run a fresh
tmpfs, and names resolve from our own /etc/hosts alone.

    python3 tests/deploy/test_hostile_servers.py BUILD_DIR
"""

import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests"))
from support import hostile, private_views, wait_for_port, web  # noqa: E402
from support.stand_in_proxy import StandInProxy  # noqa: E402

BUILD_DIR = None
STATWELL = "/usr/lib/cgi-bin/statwell"
KEY_FILE = "/etc/statwell/token.key"
BROWSER_FOLDER = os.path.join(TOP, "tests", "browser")
INTERNAL_DOCUMENT = ("<html><head><title>internal</title></head><body><p>INTERNAL DOCUMENT</p>"
                     "<script>document.title = 'script ran'; alert('script ran')</script></body></html>\n")

NGINX_CONFIG = """\
user www-data;
pid /run/hostile-nginx.pid;
error_log /var/log/nginx/hostile-error.log;
events {}
http {
    access_log off;
    server {
        listen 127.0.0.1:%(port)d;
        root %(documents)s;
        location /internal/ {
            internal;
        }
        location = /statwell {
            include /etc/nginx/fastcgi_params;
            fastcgi_param SCRIPT_FILENAME %(statwell)s;
            fastcgi_param SCRIPT_NAME /statwell;
%(environment)s
            fastcgi_pass unix:/run/hostile-fcgiwrap.socket;
        }
    }
}
"""

APACHE_CONFIG = """\
ServerName localhost
ServerRoot /etc/apache2
TraceEnable Off
Listen 127.0.0.1:%(port)d
PidFile /run/hostile-apache/apache2.pid
DefaultRuntimeDir /run/hostile-apache
ScriptSock /run/hostile-apache/cgid.sock
User www-data
Group www-data
ErrorLog /var/log/apache2/hostile-error.log
LoadModule mpm_event_module /usr/lib/apache2/modules/mod_mpm_event.so
LoadModule authz_core_module /usr/lib/apache2/modules/mod_authz_core.so
LoadModule alias_module /usr/lib/apache2/modules/mod_alias.so
LoadModule env_module /usr/lib/apache2/modules/mod_env.so
LoadModule cgid_module /usr/lib/apache2/modules/mod_cgid.so
DocumentRoot %(documents)s
ScriptAlias /statwell %(statwell)s
<Location /statwell>
%(environment)s
    Require all granted
</Location>
"""


class HostileServers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        private_views.private_name_service()
        cls.cleanups = []
        cls.folder = tempfile.mkdtemp(prefix="statwell-hostile-")
        cls.cleanups.append(lambda: shutil.rmtree(cls.folder, ignore_errors=True))
        os.chmod(cls.folder, 0o755)
        cls.documents = os.path.join(cls.folder, "documents")
        os.makedirs(os.path.join(cls.documents, "internal"))
        with open(os.path.join(cls.documents, "internal", "internal.html"), "w") as page:
            page.write(INTERNAL_DOCUMENT)
        os.makedirs(os.path.dirname(KEY_FILE), exist_ok=True)
        with open(KEY_FILE, "wb") as key:
            key.write(os.urandom(32))
        os.chown(KEY_FILE, 33, 33)
        os.chmod(KEY_FILE, 0o400)
        shutil.copy(os.path.join(BUILD_DIR, "bin", "statwell"), STATWELL)
        os.chmod(STATWELL, 0o755)
        cls.proxy = StandInProxy(replies=hostile.REPLIES)
        cls.cleanups.append(cls.proxy.stop)
        cls.environment = dict(hostile.LIMITS, STATWELL_KEY_FILE=KEY_FILE,
                               STATWELL_PROXIES="127.0.0.1:%d" % cls.proxy.port)
        cls.sites = {}
        try:
            # lighttpd first: it ran the script of a 1xx reply.
            cls.sites["lighttpd"] = cls.start_lighttpd()
            cls.sites["nginx"] = cls.start_nginx()
            cls.sites["apache"] = cls.start_apache()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for cleanup in reversed(cls.cleanups):
            cleanup()

    @classmethod
    def start(cls, command, port, **options):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, **options)
        cls.cleanups.append(lambda: web.stop_process(process))
        wait_for_port(port, process)
        return "http://127.0.0.1:%d/statwell" % port

    @classmethod
    def start_nginx(cls):
        # What Debian's fcgiwrap.socket unit does: the socket belongs to
        # www-data, and fcgiwrap runs as www-data with it as its standard input.
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        cls.cleanups.append(listener.close)
        listener.bind("/run/hostile-fcgiwrap.socket")
        os.chown("/run/hostile-fcgiwrap.socket", 33, 33)
        listener.listen(16)
        fcgiwrap = subprocess.Popen(["setpriv", "--reuid=www-data", "--regid=www-data", "--init-groups",
                                     "/usr/sbin/fcgiwrap", "-f"], stdin=listener.fileno())
        cls.cleanups.append(lambda: web.stop_process(fcgiwrap))
        port = web.free_port()
        environment = "\n".join("            fastcgi_param %s \"%s\";" % item
                                for item in sorted(cls.environment.items()))
        config = os.path.join(cls.folder, "nginx.conf")
        with open(config, "w") as out:
            out.write(NGINX_CONFIG % {"port": port, "documents": cls.documents, "statwell": STATWELL,
                                      "environment": environment})
        return cls.start(["nginx", "-c", config, "-g", "daemon off;"], port)

    @classmethod
    def start_apache(cls):
        os.makedirs("/run/hostile-apache", exist_ok=True)
        os.makedirs("/var/log/apache2", exist_ok=True)
        port = web.free_port()
        environment = "\n".join("    SetEnv %s \"%s\"" % item for item in sorted(cls.environment.items()))
        config = os.path.join(cls.folder, "apache2.conf")
        with open(config, "w") as out:
            out.write(APACHE_CONFIG % {"port": port, "documents": cls.documents, "statwell": STATWELL,
                                       "environment": environment})
        return cls.start(["apache2", "-f", config, "-DFOREGROUND"], port, env=dict(os.environ, LANG="C"))

    @classmethod
    def start_lighttpd(cls):
        folder = os.path.join(cls.folder, "lighttpd")
        os.makedirs(folder)
        server = web.Lighttpd(folder, STATWELL, cls.environment, cgi_path="/statwell")
        cls.cleanups.append(server.stop)
        return "http://127.0.0.1:%d/statwell" % server.port

    def fetch(self, server, operation):
        url = self.sites[server]
        port = int(url.split(":")[2].split("/")[0])
        return web.request(port, "GET", "/statwell?host=127.0.0.1&port=%d&operation=%s"
                           % (self.proxy.port, operation))

    def test_every_server_gets_statwell_s_page_of_a_200_reply(self):
        for server in self.sites:
            for operation in hostile.PAGES:
                with self.subTest(server=server, operation=operation):
                    hostile.check_page(self, operation, self.fetch(server, operation))

    def test_every_server_passes_other_replies_through_sandboxed(self):
        for server in self.sites:
            for operation in hostile.PASSED:
                with self.subTest(server=server, operation=operation):
                    hostile.check_passed(self, operation, self.fetch(server, operation))
            with self.subTest(server=server, operation="steering_404 body"):
                self.assertEqual(self.fetch(server, "steering_404").body, hostile.SCRIPT)

    def test_every_server_gives_the_login_form_for_refused_credentials(self):
        for server in self.sites:
            for operation in hostile.REFUSED:
                with self.subTest(server=server, operation=operation):
                    hostile.check_refused(self, operation, self.fetch(server, operation))

    def test_every_server_ends_a_broken_limit_with_the_error_page(self):
        for server in self.sites:
            for operation in hostile.ERRORS:
                with self.subTest(server=server, operation=operation):
                    hostile.check_error(self, operation, self.fetch(server, operation), self.proxy.port)

    def test_every_server_answers_other_methods_with_405(self):
        # TRACE never reaches statwell on nginx, nor on Apache with Debian's
        # "TraceEnable Off": the server answers 405 itself. Every method
        # that reaches statwell gets its 405, with the methods it answers.
        for server, url in self.sites.items():
            port = int(url.split(":")[2].split("/")[0])
            for method in ("TRACE", "PUT", "DELETE", "OPTIONS"):
                with self.subTest(server=server, method=method):
                    reply = web.request(port, method, "/statwell?host=127.0.0.1&port=%d&operation=info"
                                        % self.proxy.port)
                    self.assertEqual(reply.status, 405, reply.body[:300])
                    self.assertNotIn(b"<FORM", reply.body)
                    if method != "TRACE" or b"Cache Manager Error" in reply.body:
                        self.assertEqual(reply.header("Allow"), "GET, HEAD, POST")
                        self.assertIn(b"statwell answers GET, HEAD and POST.", reply.body)
        self.assertEqual([line for line in self.proxy.request_lines if b"/info " in line], [],
                         "no other method reached the proxy")

    def test_nginx_never_serves_its_internal_location(self):
        for operation in ("accel_redirect_200", "accel_redirect_404"):
            with self.subTest(operation):
                reply = self.fetch("nginx", operation)
                self.assertNotIn(b"INTERNAL DOCUMENT", reply.body)
        # The location is there: nginx serves it to an X-Accel-Redirect only.
        port = int(self.sites["nginx"].split(":")[2].split("/")[0])
        self.assertEqual(web.request(port, "GET", "/internal/internal.html").status, 404)

    def test_in_chromium(self):
        node = shutil.which("node") or shutil.which("nodejs")
        if node is None or not os.path.isdir(os.path.join(BROWSER_FOLDER, "node_modules", "playwright-core")):
            self.skipTest("needs node and playwright-core (npm ci in tests/browser)")
        setting = {"proxy": self.proxy.port, "artifacts": os.path.join(BUILD_DIR, "artifacts", "browser"),
                   "servers": [{"name": name, "url": url, "internal": name == "nginx"}
                               for name, url in self.sites.items()]}
        result = subprocess.run([node, os.path.join(BROWSER_FOLDER, "hostile_test.js"), json.dumps(setting)],
                                cwd=BROWSER_FOLDER, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                timeout=120)
        self.assertEqual(result.returncode, 0, result.stdout)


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
