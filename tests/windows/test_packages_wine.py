#!/usr/bin/env python3
"""The Windows packages of a build under Wine: the zip unpacked and run from
where it lies, and the MSI installed (msiexec /i), used, and removed
(msiexec /x): its files land in Program Files and go again, the token key
it makes in ProgramData stays, and a second install keeps that key. A
repair brings back a deleted program and a deleted key; the install folder
is in the registry; an owner that quoting cannot carry is refused.
An upgrade to a later version removes the older one and keeps the key.
usage: test_packages_wine.py ZIP MSI ARGUMENTS_FILE (TARGET_RUNNER names Wine;
WINEPREFIX the prefix; ARGUMENTS_FILE make_packages.py's arguments)"""
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from support import RUNNER  # noqa: E402

ZIP = MSI = ARGUMENTS = None
MAKE_PACKAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "windows",
                             "make_packages.py")
PREFIX = os.environ.get("WINEPREFIX", "")
DRIVE_C = os.path.join(PREFIX, "drive_c")

LAYOUT = {
    "statwell/statwell.exe", "tools/plugin_host.exe",
    "plugins/passfold.dll", "plugins/acctgate.dll", "plugins/dirbind.dll", "plugins/namewell.dll",
    "examples/iis/web.config", "examples/apache/statwell.conf",
    "doc/statwell.8.html", "doc/plugin_host.1.html", "doc/passfold.8.html", "doc/acctgate.8.html",
    "doc/dirbind.8.html", "doc/namewell.8.html",
    "doc/README.html", "doc/statwell-README.html", "doc/passfold-README.html", "doc/acctgate-README.html",
    "doc/dirbind-README.html", "doc/namewell-README.html", "doc/plugin_host-README.html",
    "doc/deploy-windows.html", "doc/proxy.html",
}


def wine(*args, stdin=b"", cwd=None):
    result = subprocess.run(RUNNER + list(args), input=stdin, capture_output=True, timeout=120, cwd=cwd)
    return result.returncode, result.stdout.replace(b"\r\n", b"\n").decode(), result.stderr.decode()


def windows_path(path):
    """The C: path of a file below the prefix's drive_c."""
    return "C:\\" + os.path.relpath(path, DRIVE_C).replace("/", "\\")


class Zip(unittest.TestCase):
    def test_layout_and_programs_run_where_they_lie(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = [n for n in archive.namelist() if not n.endswith("/")]
            top = {n.split("/", 1)[0] for n in names}
            self.assertEqual(len(top), 1, top)
            self.assertEqual({n.split("/", 1)[1] for n in names}, LAYOUT)
            for name in names:
                if name.endswith(".html"):
                    self.assertTrue(archive.read(name).lstrip().lower().startswith(b"<!doctype html"), name)
            folder = tempfile.mkdtemp(dir=DRIVE_C, prefix="unpacked-")
            self.addCleanup(shutil.rmtree, folder)
            archive.extractall(folder)
        root = os.path.join(folder, top.pop())
        status, out, _ = wine(os.path.join(root, "statwell", "statwell.exe"), "--help")
        self.assertEqual(status, 0)
        self.assertIn("See doc\\statwell.8.html", out)
        # The Windows build's spool folder comes from TMP or TEMP.
        self.assertIn("\n  TMP, TEMP ", out)
        self.assertNotIn("TMPDIR", out)
        status, out, _ = wine(os.path.join(root, "statwell", "statwell.exe"), "--version")
        self.assertEqual((status, out.split()[0]), (0, "statwell"))
        # The host and a plug-in, each named relative to the unpacked folder.
        status, out, err = wine(os.path.join(root, "tools", "plugin_host.exe"), "plugins\\namewell.dll", "-",
                                stdin=b"$hello\n", cwd=root)
        self.assertEqual((status, out, err), (0, "$alive\n", ""))


class Msi(unittest.TestCase):
    def setUp(self):
        self.key_folder = os.path.join(DRIVE_C, "ProgramData", "statwell")
        self.key = os.path.join(self.key_folder, "token.key")
        # Earlier runs of this test leave their key, as they should.
        shutil.rmtree(self.key_folder, ignore_errors=True)
        self.installed = os.path.join(DRIVE_C, "Program Files", "statwell")
        # The account Wine runs everything as, which the key can be made for.
        self.account = os.path.basename(glob.glob(os.path.join(DRIVE_C, "users", "*", "Temp"))[0][:-len("/Temp")])

    def msiexec(self, action, *properties):
        status, out, err = wine("msiexec", action, windows_path(self.msi), "/qn", *properties)
        self.assertEqual(status, 0, f"msiexec {action}: {out}{err}")
        return status

    def key_digest(self):
        with open(self.key, "rb") as f:
            data = f.read()
        self.assertEqual(len(data), 32)
        return hashlib.sha256(data).hexdigest()

    def test_install_use_remove_keeps_the_key(self):
        folder = tempfile.mkdtemp(dir=DRIVE_C, prefix="msi-")
        self.addCleanup(shutil.rmtree, folder)
        self.msi = os.path.join(folder, os.path.basename(MSI))
        shutil.copy(MSI, self.msi)

        self.msiexec("/i")
        self.addCleanup(lambda: wine("msiexec", "/x", windows_path(self.msi), "/qn"))
        for name in LAYOUT:
            self.assertTrue(os.path.isfile(os.path.join(self.installed, *name.split("/"))), name)
        first = self.key_digest()
        status, out, _ = wine(os.path.join(self.installed, "statwell", "statwell.exe"), "--version")
        self.assertEqual((status, out.split()[0]), (0, "statwell"))

        self.msiexec("/x")
        left = [os.path.join(d, f) for d, _, fs in os.walk(self.installed) for f in fs]
        self.assertEqual(left, [])
        self.assertEqual(self.key_digest(), first, "the uninstall keeps the key")

        # A new install finds the key and keeps it, whatever KEYOWNER says.
        self.msiexec("/i", "KEYOWNER=" + self.account)
        self.assertEqual(self.key_digest(), first)
        self.msiexec("/x")
        self.assertEqual(self.key_digest(), first)

    def test_key_for_the_account_given(self):
        folder = tempfile.mkdtemp(dir=DRIVE_C, prefix="msi-")
        self.addCleanup(shutil.rmtree, folder)
        self.msi = os.path.join(folder, os.path.basename(MSI))
        shutil.copy(MSI, self.msi)
        self.msiexec("/i", "KEYOWNER=" + self.account)
        self.addCleanup(lambda: wine("msiexec", "/x", windows_path(self.msi), "/qn"))
        self.key_digest()
        # An account that does not exist fails the install, and leaves nothing.
        self.msiexec("/x")
        shutil.rmtree(self.key_folder)
        status, out, err = wine("msiexec", "/i", windows_path(self.msi), "/qn", "KEYOWNER=no-such-account-here")
        self.assertNotEqual(status, 0, out + err)
        self.assertFalse(os.path.exists(self.key), "no key for an account that does not exist")
        self.assertFalse(os.path.exists(os.path.join(self.installed, "statwell", "statwell.exe")))


    def copy_msi(self):
        folder = tempfile.mkdtemp(dir=DRIVE_C, prefix="msi-")
        self.addCleanup(shutil.rmtree, folder)
        self.msi = os.path.join(folder, os.path.basename(MSI))
        shutil.copy(MSI, self.msi)

    def test_owner_with_a_space_arrives_whole(self):
        # Unquoted, "NT AUTHORITY\SYSTEM" would be two arguments.
        self.copy_msi()
        self.msiexec("/i", "KEYOWNER=NT AUTHORITY\\SYSTEM")
        self.addCleanup(lambda: wine("msiexec", "/x", windows_path(self.msi), "/qn"))
        self.key_digest()

    def test_owner_that_quoting_cannot_carry_is_refused(self):
        # Wine's msiexec drops every quote of a property on its command line,
        # so the owner with a quote comes from the package's Property table,
        # as a transform or a patched package would bring it.
        # Each is refused by the launch conditions, before anything is done
        # (Wine's log leaves out their message under /qn).
        cases = [("a quote", None, 'root" & echo INJECTED > C:\\injected.txt & rem "'),
                 ("a last backslash", "KEYOWNER=owner\\", None)]
        injected = os.path.join(DRIVE_C, "injected.txt")
        if os.path.exists(injected):
            os.remove(injected)
        for label, given, stored in cases:
            with self.subTest(label):
                self.copy_msi()
                properties = []
                if stored is None:
                    properties.append(given)
                else:
                    subprocess.run([os.environ.get("MSIBUILD", "msibuild"), self.msi, "-q",
                                    "INSERT INTO `Property` (`Property`, `Value`) VALUES ('KEYOWNER', '%s')"
                                    % stored], check=True)
                log = os.path.join(os.path.dirname(self.msi), "install.log")
                status, out, err = wine("msiexec", "/l*v", windows_path(log), "/i", windows_path(self.msi), "/qn",
                                        *properties)
                self.addCleanup(lambda: wine("msiexec", "/x", windows_path(self.msi), "/qn"))
                # 1603, the install failed (Wine passes its low byte on).
                self.assertEqual(status, 1603 & 0xFF, out + err)
                with open(log, "rb") as f:
                    text = f.read().replace(b"\0", b"").decode("utf-8", "replace")
                self.assertIn("LaunchConditions. Return value 0.", text)
                self.assertFalse(os.path.exists(self.key))
                self.assertFalse(os.path.exists(os.path.join(self.installed, "statwell", "statwell.exe")))
                self.assertFalse(os.path.exists(injected))

    def test_repair_restores_the_program_and_the_key(self):
        self.copy_msi()
        self.msiexec("/i")
        self.addCleanup(lambda: wine("msiexec", "/x", windows_path(self.msi), "/qn"))
        program = os.path.join(self.installed, "statwell", "statwell.exe")
        first = self.key_digest()
        # A repair that finds the key keeps it.
        os.remove(program)
        # What "msiexec /fa" sets; Wine's msiexec answers /f with "unknown
        # product" (1605), so the repair is asked for by its properties.
        self.msiexec("/i", "REINSTALL=ALL", "REINSTALLMODE=a")
        self.assertTrue(os.path.isfile(program))
        self.assertEqual(self.key_digest(), first)
        # A repair that finds none makes one.
        os.remove(program)
        os.remove(self.key)
        self.msiexec("/i", "REINSTALL=ALL", "REINSTALLMODE=a")
        self.assertTrue(os.path.isfile(program))
        self.assertNotEqual(self.key_digest(), first)

    def test_upgrade_replaces_the_old_version_and_keeps_the_key(self):
        # A later version of the same package, made from the same files.
        self.copy_msi()
        old = self.msi
        later = tempfile.mkdtemp(dir=DRIVE_C, prefix="later-")
        self.addCleanup(shutil.rmtree, later)
        major, minor, patch = re.search(r"-(\d+)\.(\d+)\.(\d+)-", os.path.basename(MSI)).groups()
        version = "%s.%s.%d" % (major, minor, int(patch) + 1)
        subprocess.run([sys.executable, MAKE_PACKAGES, "@" + ARGUMENTS, "--version", version, "--out", later],
                       check=True, capture_output=True)
        [new] = [os.path.join(later, n) for n in os.listdir(later) if n.endswith(".msi")]
        self.msiexec("/i")
        first = self.key_digest()
        self.msi = new
        self.msiexec("/i")
        self.addCleanup(lambda: wine("msiexec", "/x", windows_path(new), "/qn"))
        self.assertTrue(os.path.isfile(os.path.join(self.installed, "statwell", "statwell.exe")))
        self.assertEqual(self.key_digest(), first)
        # The older one is gone: the newer one's removal leaves no file
        # that the older one would still hold.
        self.msiexec("/x")
        left = [os.path.join(d, f) for d, _, fs in os.walk(self.installed) for f in fs]
        self.assertEqual(left, [])
        self.assertEqual(self.key_digest(), first)
        # And the older one does not go over the newer one.
        self.msiexec("/i")
        status, out, err = wine("msiexec", "/i", windows_path(old), "/qn")
        self.assertNotEqual(status, 0, out + err)

    def test_install_folder_in_the_registry(self):
        self.copy_msi()
        self.msiexec("/i")
        self.addCleanup(lambda: wine("msiexec", "/x", windows_path(self.msi), "/qn"))
        view = ["/reg:64"] if os.environ.get("TARGET_POINTER_BITS") == "64" else []
        status, out, err = wine("reg", "query", "HKLM\\Software\\statwell", "/v", "InstallDir", *view)
        self.assertEqual(status, 0, out + err)
        self.assertRegex(out, r"InstallDir\s+REG_SZ\s+" + re.escape(windows_path(self.installed)) + r"\\?\s*$")


if __name__ == "__main__":
    ZIP, MSI, ARGUMENTS = sys.argv[1], sys.argv[2], sys.argv[3]
    unittest.main(argv=sys.argv[:1], verbosity=2)
