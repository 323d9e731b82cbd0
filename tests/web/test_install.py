"""cmake --install into a temporary prefix puts statwell into a CGI folder,
the plug-ins into one plug-in folder, plugin_host into bin and the manual
pages into their sections; the installed statwell then answers under
lighttpd, and the installed plugin_host runs an installed plug-in."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import web  # noqa: E402
from support.web import Page  # noqa: E402


class Install(unittest.TestCase):
    def setUp(self):
        self.prefix = tempfile.mkdtemp(prefix="statwell-install-")
        self.addCleanup(shutil.rmtree, self.prefix, True)
        cmake = os.environ.get("CMAKE_COMMAND", "cmake")
        subprocess.run([cmake, "--install", web.BUILD_DIR, "--prefix", self.prefix],
                       check=True, stdout=subprocess.DEVNULL)
        self.installed = [os.path.relpath(os.path.join(folder, name), self.prefix)
                          for folder, _, names in os.walk(self.prefix) for name in names]

    def test_installed_statwell_answers(self):
        programs = [path for path in self.installed if os.path.basename(path) == "statwell" and "/doc/" not in path]
        self.assertEqual(len(programs), 1, self.installed)
        program = programs[0]
        self.assertEqual(os.path.basename(os.path.dirname(program)), "cgi-bin")
        self.assertTrue(os.access(os.path.join(self.prefix, program), os.X_OK))
        plugins = [path for path in self.installed if path.endswith(".so")]
        for plugin in plugins:
            self.assertTrue(os.path.dirname(plugin).endswith(os.path.join("statwell", "plugins")), plugin)

        self.assertEqual(sorted(os.path.basename(p) for p in plugins),
                         ["acctgate.so", "dirbind.so", "namewell.so", "passfold.so"])
        self.assertIn(os.path.join("bin", "plugin_host"), self.installed)
        pages = sorted(path for path in self.installed if "/man/" in path)
        self.assertEqual(pages, [os.path.join("share", "man", page) for page in (
            "man1/plugin_host.1.gz", "man8/acctgate.8.gz", "man8/dirbind.8.gz", "man8/namewell.8.gz",
            "man8/passfold.8.gz", "man8/statwell.8.gz")])
        lookup = subprocess.run([os.path.join(self.prefix, "bin", "plugin_host"), "--raw",
                                 os.path.join(self.prefix, [p for p in plugins if p.endswith("namewell.so")][0]),
                                 "-"], input="$hello\n", capture_output=True, text=True, timeout=30)
        self.assertEqual((lookup.returncode, lookup.stdout), (0, "$alive\n"))

        with web.Site(web.BUILD_DIR, statwell=os.path.join(self.prefix, program)) as site:
            form = Page(site.get(site.cgi_path).text)
            self.assertEqual(form.inputs["host"], ("text", "localhost"))
            menu = Page(site.login().text)
            self.assertEqual(menu.title, "Statwell@127.0.0.1: menu")
        web.check_clean(site.log)


if __name__ == "__main__":
    web.main()
