"""The Debian packages: cpack builds both from a build folder, lintian
(pedantic, with the informational tags) finds nothing in them but manual
pages of programs that are not on PATH, and in private views of /usr, /etc
and /var (see private_views.py) dpkg installs them: the maintainer script
makes the token key with statwell --make-key, the web server set-ups lie
disabled where a2enconf and lighttpd-enable-mod take them, and pass the
servers' syntax checks once enabled; the installed statwell answers as a
CGI (the login form, then a menu from sample_proxy) and the installed
plugin_host runs an installed plug-in; an upgrade keeps the token key and
an administrator's change to a set-up, a removal keeps the key, a purge
takes it away. The package makes the folder of ended sessions for www-data,
where the installed statwell's Log out ends a session.

    python3 tests/packaging/test_packages.py BUILD_DIR
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(TOP, "tests"))
from support import private_views, stop_process  # noqa: E402,F401
from support.web import Page, SampleProxy  # noqa: E402

BUILD_DIR = None
HERE = os.path.dirname(os.path.abspath(__file__))
# Set-ups of an earlier release (its docs/examples), by where its deploy.md
# had them copied.
EARLIER = {"50-statwell.conf": "/etc/lighttpd/conf-available/50-statwell.conf",
           "apache2-site-statwell.conf": "/etc/apache2/sites-available/statwell.conf",
           "nginx-statwell": "/etc/nginx/sites-available/statwell"}
KEY = "/etc/statwell/token.key"
SESSIONS = "/var/lib/statwell/ended"
CONFFILES = ("/etc/apache2/conf-available/statwell.conf", "/etc/lighttpd/conf-available/50-statwell.conf")
FAIL2BAN_FILTER = "/etc/fail2ban/filter.d/statwell.conf"
FAIL2BAN_JAILS = "/etc/fail2ban/jail.d/statwell.conf"
LOCAL_JAIL = "/etc/fail2ban/jail.d/statwell.local"
EXAMPLE_OF = {CONFFILES[0]: "apache2/statwell.conf", CONFFILES[1]: "lighttpd/50-statwell.conf"}
VERSION = None


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=120, **options)


def control_field(package, field):
    return run(["dpkg-deb", "-f", package, field]).stdout.strip()


def run_cgi(query=None, body=None, proxies=None):
    """The installed statwell as a web server runs it, with STATWELL_PROXIES
    set to proxies unless that is None; gives (status, page, log)."""
    environment = {"PATH": "/usr/bin:/bin", "GATEWAY_INTERFACE": "CGI/1.1", "SCRIPT_NAME": "/statwell",
                   "REQUEST_METHOD": "POST" if body else "GET", "QUERY_STRING": query or ""}
    if proxies is not None:
        environment["STATWELL_PROXIES"] = proxies
    if body:
        environment["CONTENT_LENGTH"] = str(len(body))
    done = subprocess.run(["setpriv", "--reuid=www-data", "--regid=www-data", "--clear-groups",
                           "/usr/lib/cgi-bin/statwell"], input=(body or "").encode(), env=environment,
                          capture_output=True, timeout=30)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode("utf-8", "replace")


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="statwell-packages-")
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", cls.out])
        cls.statwell = os.path.join(cls.out, "statwell_%s_amd64.deb" % VERSION)
        cls.plugins = os.path.join(cls.out, "statwell-plugins_%s_amd64.deb" % VERSION)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def test_1_lintian_finds_nothing_but_manual_pages_off_path(self):
        # lintian leaves a cache file in its temporary folder: give it ours.
        lint = subprocess.run(["lintian", "--pedantic", "-I", self.statwell, self.plugins],
                              capture_output=True, text=True, timeout=120, env=dict(os.environ, TMPDIR=self.out))
        tags = re.findall(r"^[EWIPX]: \S+: (\S+)", lint.stdout, re.M)
        # The manual pages of a CGI program and of plug-in libraries, which
        # no folder on PATH holds; they are how an administrator finds them.
        self.assertEqual(set(tags) - {"spare-manual-page"}, set(), lint.stdout + lint.stderr)
        self.assertIn("spare-manual-page", tags, "lintian ran")

    def test_2_dependencies_are_the_libraries_linked(self):
        statwell = control_field(self.statwell, "Depends")
        plugins = control_field(self.plugins, "Depends")
        self.assertIn("libnettle8", statwell)
        self.assertNotIn("libssl", statwell)
        for library in ("libpam0g", "libldap-2.5-0", "libc6"):
            self.assertIn(library, plugins)
        for depends in (statwell, plugins):
            self.assertNotIn("-dev", depends)
            self.assertNotIn("cmake", depends)

    def check_shipped_set_ups(self):
        """Apache's and lighttpd's set-ups lie disabled where their tools
        enable them, and the servers' syntax checks pass once enabled."""
        for conffile, enabled in zip(CONFFILES, ("/etc/apache2/conf-enabled/statwell.conf",
                                                 "/etc/lighttpd/conf-enabled/50-statwell.conf")):
            with open(conffile) as shipped, open(os.path.join(TOP, "docs", "examples", EXAMPLE_OF[conffile])) as f:
                self.assertEqual(shipped.read(), f.read())
            self.assertFalse(os.path.exists(enabled), enabled)
        if shutil.which("a2enconf"):
            run(["a2enmod", "-q", "cgid", "ssl"])
            run(["a2enconf", "-q", "statwell"])
            os.makedirs("/run/apache2", exist_ok=True)  # what apache2ctl makes first
            run(["sh", "-c", ". /etc/apache2/envvars && apache2 -t"])
        if shutil.which("lighttpd-enable-mod"):
            run(["lighttpd-enable-mod", "accesslog", "statwell"])
            run(["lighttpd", "-t", "-f", "/etc/lighttpd/lighttpd.conf"])

    def place_earlier_copies(self):
        """What an administrator of an earlier release copied into /etc as
        its deploy.md said, before any package: Apache's site unchanged (and
        enabled), lighttpd's and nginx's with a change of their own.
        (deploy_upgrade has all three unchanged.)"""
        for name, place in EARLIER.items():
            os.makedirs(os.path.dirname(place), exist_ok=True)
            shutil.copy(os.path.join(HERE, "earlier", name), place)
        for name in ("nginx-statwell", "50-statwell.conf"):
            with open(EARLIER[name], "a") as f:
                f.write("# changed here\n")
        if os.path.isdir("/etc/apache2/sites-enabled"):
            os.symlink("../sites-available/statwell.conf", "/etc/apache2/sites-enabled/statwell.conf")

    def check_earlier_copies(self, said):
        """The unchanged copy is this release's now; the changed ones are
        kept and named on the terminal, with their side door and today's
        file to compare them with."""
        place = EARLIER["apache2-site-statwell.conf"]
        with open(place) as f, open(os.path.join(TOP, "docs", "examples", "apache2", "statwell-site.conf")) as shipped:
            self.assertEqual(f.read(), shipped.read(), place)
        self.assertIn("statwell: %s was an unchanged copy of an earlier set-up" % place, said)
        for name, today, door in [
                ("nginx-statwell", "/usr/share/doc/statwell/examples/nginx/statwell", "logged the manager's token"),
                ("50-statwell.conf", EARLIER["50-statwell.conf"] + ".dpkg-dist", "served the program's file")]:
            with open(EARLIER[name]) as f:
                self.assertTrue(f.read().endswith("# changed here\n"), name)
            self.assertIn("statwell: WARNING: %s is your own copy of an earlier set-up" % EARLIER[name], said)
            self.assertIn("Compare it with %s," % today, said)
            self.assertTrue(os.path.exists(today), today)
            self.assertIn(door, said)
        # Today's lighttpd set-up in place, for the checks that follow.
        os.replace(EARLIER["50-statwell.conf"] + ".dpkg-dist", EARLIER["50-statwell.conf"])
        # The replaced site leaves the program to the conf, which the
        # administrator enables.
        self.assertIn("leaves the program to conf-available/statwell.conf: enable it", said)
        if os.path.isdir("/etc/apache2/sites-enabled"):
            os.unlink("/etc/apache2/sites-enabled/statwell.conf")
        os.unlink(EARLIER["apache2-site-statwell.conf"])
        os.unlink(EARLIER["nginx-statwell"])

    def test_3_install_use_upgrade_remove(self):
        self.assertEqual(run(["dpkg-deb", "-I", self.statwell, "conffiles"]).stdout.split(),
                         list(CONFFILES) + [FAIL2BAN_FILTER, FAIL2BAN_JAILS])
        self.assertIn("--make-key --owner www-data", run(["dpkg-deb", "-I", self.statwell, "postinst"]).stdout)
        self.place_earlier_copies()
        installed = run(["dpkg", "-i", self.statwell, self.plugins])
        self.check_earlier_copies(installed.stderr)
        key = os.stat(KEY)
        self.assertEqual((key.st_size, stat.S_IMODE(key.st_mode), key.st_uid, key.st_gid), (32, 0o400, 33, 33))
        self.assertEqual(stat.S_IMODE(os.stat(os.path.dirname(KEY)).st_mode), 0o755)
        sessions = os.stat(os.path.dirname(SESSIONS))
        self.assertEqual((stat.S_IMODE(sessions.st_mode), sessions.st_uid, sessions.st_gid), (0o700, 33, 33))
        self.assertFalse(os.path.exists(SESSIONS), "no session has ended yet")
        self.check_shipped_set_ups()
        with open(KEY, "rb") as f:
            key_bytes = f.read()

        status, page, log = run_cgi()
        self.assertEqual(status, 1)
        self.assertEqual(Page(page.split("\r\n\r\n", 1)[1]).title, "Cache Manager Interface")
        proxy = SampleProxy(BUILD_DIR)
        try:
            body = "host=127.0.0.1&port=%d&user_name=manager&passwd=%s" % (proxy.port, "pa%24%24+word%3C%26%3E")
            # Out of the box statwell contacts only the proxy on port 3128.
            refused = run_cgi(body=body)
            status, page, log = run_cgi(body=body, proxies="127.0.0.1:%d" % proxy.port)
            # Log out as the web server's user, in the folder the package
            # made: the token's session ends for good.
            token = re.search(r"auth=([A-Za-z0-9_-]+)", page).group(1)
            query = "host=127.0.0.1&port=%d&user_name=manager&auth=%s&operation=" % (proxy.port, token)
            logged_out = run_cgi(query=query + "logout", proxies="127.0.0.1:%d" % proxy.port)
            after = run_cgi(query=query + "menu", proxies="127.0.0.1:%d" % proxy.port)
        finally:
            proxy.stop()
        self.assertEqual(logged_out[0], 0, logged_out)
        self.assertIn("You have logged out", logged_out[1])
        self.assertEqual(os.stat(SESSIONS).st_uid, 33)
        self.assertIn("Your session has ended", after[1])
        self.assertIn("token refused: its session was ended by Log out", after[2])
        self.assertEqual(refused[0], 1)
        self.assertIn("STATWELL_PROXIES is not set", Page(refused[1].split("\r\n\r\n", 1)[1]).text)
        self.assertEqual((status, log), (0, ""), page)
        self.assertEqual(Page(page.split("\r\n\r\n", 1)[1]).title, "Statwell@127.0.0.1: menu")

        # One version everywhere: the changelog's newest entry, the
        # packages' and the programs' own.
        changelog = run(["dpkg-parsechangelog", "-l", os.path.join(TOP, "packaging", "debian", "changelog"),
                         "-S", "Version"]).stdout.strip()
        self.assertEqual([control_field(self.statwell, "Version"), control_field(self.plugins, "Version")],
                         [changelog, changelog])
        self.assertEqual(run(["/usr/lib/cgi-bin/statwell", "--version"], env={"PATH": "/usr/bin:/bin"}).stdout,
                         "statwell %s\n" % changelog)
        lookup = subprocess.run(["plugin_host", "--raw", "/usr/lib/statwell/plugins/namewell.so", "-"],
                                input="$hello\n", capture_output=True, text=True, timeout=30)
        self.assertEqual((lookup.returncode, lookup.stdout), (0, "$alive\n"))
        self.assertTrue(os.path.exists("/usr/share/man/man8/statwell.8.gz"))
        self.assertTrue(os.path.exists("/usr/share/man/man1/plugin_host.1.gz"))
        for document in ("statwell/examples/nginx/statwell", "statwell/examples/apache2/statwell-site.conf",
                         "statwell/README.md", "statwell/deploy.md", "statwell-plugins/README.md",
                         "statwell-plugins/proxy.md"):
            self.assertTrue(os.path.exists("/usr/share/doc/" + document), document)
        # The fail2ban filter and jails are the project's own, kept as
        # conffiles.
        with open("/etc/fail2ban/filter.d/statwell.conf") as installed, \
                open(os.path.join(TOP, "docs", "examples", "fail2ban", "filter.d", "statwell.conf")) as source:
            self.assertEqual(installed.read(), source.read())
        self.assertIn("/etc/fail2ban/filter.d/statwell.conf",
                      run(["dpkg-query", "-W", "-f=${Conffiles}", "statwell"]).stdout)
        with open(FAIL2BAN_JAILS) as installed, \
                open(os.path.join(TOP, "docs", "examples", "fail2ban", "jail.d", "statwell.conf")) as source:
            self.assertEqual(installed.read(), source.read())
        # The administrator's jail, enabled as deploy.md says.
        if shutil.which("fail2ban-client"):
            private_views.write("/etc/fail2ban/jail.d/defaults-debian.conf", "[sshd]\nenabled = false\n")
            private_views.write(LOCAL_JAIL, "[statwell-apache]\nenabled = true\n")
            os.makedirs("/var/log/apache2", exist_ok=True)
            open("/var/log/apache2/error.log", "a").close()
            run(["fail2ban-client", "-t"])

        # An upgrade (the same version again) keeps the key and a changed
        # set-up; a removal keeps the key.
        with open(CONFFILES[0], "a") as f:
            f.write("# changed here\n")
        again = run(["dpkg", "-i", self.statwell])
        with open(CONFFILES[0]) as f:
            self.assertIn("# changed here", f.read())
        self.assertNotIn("WARNING", again.stderr, "an upgrade from this release has nothing to warn of")
        run(["dpkg", "-r", "statwell"])
        with open(KEY, "rb") as f:
            self.assertEqual(f.read(), key_bytes)
        self.assertFalse(os.path.exists("/usr/lib/cgi-bin/statwell"))
        run(["dpkg", "-P", "statwell", "statwell-plugins"])
        self.assertFalse(os.path.exists("/etc/statwell"))
        self.assertFalse(os.path.exists(os.path.dirname(SESSIONS)))
        for conffile in CONFFILES + (FAIL2BAN_FILTER, FAIL2BAN_JAILS):
            self.assertFalse(os.path.exists(conffile))
        # fail2ban is not left with a jail whose filter is gone; the
        # administrator's file is kept aside.
        if shutil.which("fail2ban-client"):
            self.assertFalse(os.path.exists(LOCAL_JAIL))
            with open(LOCAL_JAIL + ".purged") as f:
                self.assertEqual(f.read(), "[statwell-apache]\nenabled = true\n")
            run(["fail2ban-client", "-t"])
        # The set-ups were enabled: the servers still start.
        for link in ("/etc/apache2/conf-enabled/statwell.conf", "/etc/lighttpd/conf-enabled/50-statwell.conf"):
            self.assertFalse(os.path.lexists(link), link)
        if shutil.which("a2enconf"):
            run(["sh", "-c", ". /etc/apache2/envvars && apache2 -t"])
        if shutil.which("lighttpd-enable-mod"):
            run(["lighttpd", "-t", "-f", "/etc/lighttpd/lighttpd.conf"])
        self.assertFalse(os.path.exists("/usr/bin/plugin_host"))


def main():
    global BUILD_DIR, VERSION
    if len(sys.argv) < 3:
        sys.exit("usage: %s BUILD_DIR VERSION [unittest options]" % sys.argv[0])
    for tool in ("cpack", "lintian", "dpkg", "dpkg-shlibdeps"):
        if shutil.which(tool) is None:
            print("skipped: %s is not installed" % tool)
            sys.exit(private_views.SKIP)
    if not private_views.inside():
        private_views.rerun_inside(["etc", "usr", "var"])
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    private_views.private_name_service()
    unittest.main(module="__main__", verbosity=2)


if __name__ == "__main__":
    main()
