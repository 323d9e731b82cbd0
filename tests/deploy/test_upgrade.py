"""An upgrade as an administrator meets it: the Debian package of an
earlier commit (the last before its set-ups lost their side doors), built
from that commit's tree in a temporary folder, installed and set up by that
commit's docs/deploy.md, its commands run as written, for Apache, nginx
with fcgiwrap and lighttpd at once; then this build's package installed
over it. Then every path that could reach the program, on each server:
never the program's bytes, never one of its pages over plain HTTP or to an
address the rules do not admit, and the login form still over HTTPS. Then
removal and purge, after which every server's configuration still passes
its check.

Runs in private views of /etc, /usr and /var (see private_views.py; root
only, skipped without), like the deploy test, whose helpers it takes.

    python3 tests/deploy/test_upgrade.py BUILD_DIR VERSION
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import test_deploy as deploy  # noqa: E402
from support import private_views, stop_process  # noqa: E402
from test_deploy import ALLOWED, DOORS, OTHER, SITE, is_statwell_page, read, request  # noqa: E402

# The earlier commit, and the targets that make its package's files.
EARLIER = "9b69373fbfcf15b4ad15c101f7f0ee92e5a71f36"
EARLIER_TARGETS = ["statwell", "package_changelog", "man_statwell.8"]
BUILD_DIR = None
VERSION = None


def page_commands(page):
    """The shell commands of a deploy page, as written (continuation lines
    joined), but the package's installation (dpkg does it here), the
    install from a build folder that is its alternative, and the look at
    systemd's units."""
    commands = []
    for block in re.findall(r"(?:^    .*\n)+", page, flags=re.M):
        for line in block.replace("\\\n", " ").splitlines():
            line = line.strip()
            if not line.startswith("sudo "):
                continue
            if line.startswith(("sudo apt install", "sudo install -m 0755 build/", "sudo systemctl")):
                continue
            commands.append(line[len("sudo "):])
    return commands


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=300, **options)


class Upgrade(unittest.TestCase):
    def setUp(self):
        private_views.private_name_service([SITE])
        self.folder = tempfile.mkdtemp(prefix="statwell-upgrade-")
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)

    def earlier_package(self):
        """The earlier commit's statwell package, built from its tree."""
        source = os.path.join(self.folder, "earlier")
        os.mkdir(source)
        archive = subprocess.Popen(["git", "-C", deploy.TOP, "archive", EARLIER], stdout=subprocess.PIPE)
        run(["tar", "-x", "-C", source], stdin=archive.stdout)
        archive.stdout.close()
        archive.wait()
        build = os.path.join(self.folder, "earlier-build")
        # The package needs the program, its manual page and changelog only.
        run(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON"])
        run(["cmake", "--build", build, "-j8", "--target"] + EARLIER_TARGETS)
        out = os.path.join(self.folder, "earlier-packages")
        run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out,
             "-D", "CPACK_COMPONENTS_ALL=statwell"])
        return source, [os.path.join(out, name) for name in os.listdir(out) if name.endswith(".deb")][0]

    def start(self, command, **options):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, **options)
        self.addCleanup(stop_process, process)
        deploy.wait_for_port(443, process)
        deploy.wait_for_port(80, process)
        return process

    def check_doors(self, server_name):
        """Every path, scheme, address and name: no program's file, no
        page of the program but over HTTPS to an admitted address; the
        login form itself over HTTPS."""
        status, _, content = request("GET", "/statwell")
        self.assertEqual((status, is_statwell_page(content)), (200, True), server_name)
        for path in DOORS + ["/statwell%2f", "/cgi-bin/statwell%2f"]:
            for scheme in ("http", "https"):
                for source in ALLOWED + [OTHER]:
                    for host in (SITE, "localhost") if scheme == "http" else (SITE,):
                        with self.subTest(server=server_name, path=path, scheme=scheme, source=source, host=host):
                            status, headers, content = request("GET", path + "?host=localhost&port=3128",
                                                               scheme=scheme, source=source, host=host)
                            self.assertNotIn(b"\x7fELF", content, "the program's bytes")
                            self.assertNotIn("octet-stream", headers.get("content-type", ""))
                            if scheme == "http" or source == OTHER:
                                self.assertFalse(is_statwell_page(content), "a page of the program, status %d"
                                                 % status)

    def test_upgrade_closes_the_side_doors(self):
        source, earlier = self.earlier_package()
        run(["dpkg", "-i", earlier])
        with open(os.path.join(source, "docs", "deploy.md")) as f:
            commands = page_commands(f.read())
        self.assertIn("cp docs/examples/lighttpd/50-statwell.conf /etc/lighttpd/conf-available/", commands)
        for command in commands:
            run(["sh", "-ec", command], cwd=source)

        deploy.BUILD_DIR = BUILD_DIR
        out = os.path.join(self.folder, "packages")
        run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out])
        upgraded = run(["dpkg", "-i", os.path.join(out, "statwell_%s_amd64.deb" % VERSION)])
        for place in ("/etc/lighttpd/conf-available/50-statwell.conf", "/etc/apache2/sites-available/statwell.conf",
                      "/etc/nginx/sites-available/statwell"):
            self.assertIn("statwell: %s was an unchanged copy of an earlier set-up" % place, upgraded.stderr)
        self.assertTrue(os.path.exists("/etc/apache2/conf-enabled/statwell.conf"), upgraded.stderr)

        # Each server as the set-ups now stand, one at a time.
        for folder in ("/run/apache2/socks", "/run/lock/apache2"):
            os.makedirs(folder, exist_ok=True)
            os.chown(folder, 33, 33)
        apache = self.start(["sh", "-c", ". /etc/apache2/envvars && exec apache2 -DFOREGROUND"])
        self.check_doors("Apache")
        stop_process(apache)

        listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(listener.close)
        listener.bind("/run/fcgiwrap.socket")
        os.chown("/run/fcgiwrap.socket", 33, 33)
        listener.listen(16)
        fcgiwrap = subprocess.Popen(["setpriv", "--reuid=www-data", "--regid=www-data", "--init-groups",
                                     "/usr/sbin/fcgiwrap", "-f", "-c", "2"], stdin=listener.fileno(),
                                    start_new_session=True)
        self.addCleanup(deploy.stop_group, fcgiwrap)
        nginx = self.start(["nginx", "-g", "daemon off;"])
        self.check_doors("nginx")
        stop_process(nginx)

        lighttpd = self.start(["lighttpd", "-D", "-f", "/etc/lighttpd/lighttpd.conf"])
        self.check_doors("lighttpd")
        stop_process(lighttpd)

        # Removal, then purge: every server's configuration still holds.
        run(["dpkg", "-r", "statwell"])
        run(["dpkg", "-P", "statwell"])
        self.assertFalse(os.path.exists("/usr/lib/cgi-bin/statwell"))
        for left in ("/etc/apache2/conf-enabled/statwell.conf", "/var/lib/apache2/conf/enabled_by_maint/statwell"):
            self.assertFalse(os.path.lexists(left), left)
        run(["sh", "-c", ". /etc/apache2/envvars && apache2 -t"])
        run(["lighttpd", "-t", "-f", "/etc/lighttpd/lighttpd.conf"])
        run(["nginx", "-t"])


def main():
    global BUILD_DIR, VERSION
    if len(sys.argv) < 3:
        sys.exit("usage: %s BUILD_DIR VERSION [unittest options]" % sys.argv[0])
    for tool in ("cpack", "dpkg", "git", "apache2", "nginx", "lighttpd", "fcgiwrap"):
        if shutil.which(tool) is None and not os.path.exists("/usr/sbin/" + tool):
            print("skipped: %s is not installed" % tool)
            sys.exit(private_views.SKIP)
    if subprocess.run(["git", "-C", deploy.TOP, "cat-file", "-e", EARLIER + "^{commit}"],
                      capture_output=True).returncode != 0:
        print("skipped: the earlier commit %s is not in this repository" % EARLIER)
        sys.exit(private_views.SKIP)
    if not private_views.inside():
        private_views.rerun_inside(["etc", "usr", "var"])
    BUILD_DIR = os.path.abspath(sys.argv.pop(1))
    VERSION = sys.argv.pop(1)
    unittest.main(module="__main__", verbosity=2)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    main()
