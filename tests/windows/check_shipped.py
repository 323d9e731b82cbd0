#!/usr/bin/env python3
"""Checks the PE files a build ships, as they come out of its zip and out of
its MSI (msiextract), for what an administrator's tools read:

- stripped: no .debug_* section, and neither the build folder's nor the
  source folder's path anywhere in the file; a debug link naming a file of
  the debug zip that holds the debug information;
- DllCharacteristics with DYNAMIC_BASE and NX_COMPAT, and HIGH_ENTROPY_VA
  in a 64-bit file;
- every link of the HTML documents in the zip to a file points at a file
  of the zip;
- a version resource with the product name, the description and the
  project's version, and in a program the application manifest (asInvoker,
  supportedOS, the UTF-8 code page).
usage: check_shipped.py OBJDUMP MSIEXTRACT VERSION BUILD_DIR SOURCE_DIR ZIP MSI DEBUG_ZIP"""
import os
import posixpath
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile

OBJDUMP = MSIEXTRACT = VERSION = BUILD_DIR = SOURCE_DIR = ZIP = MSI = DEBUG_ZIP = None
PE_NAMES = {"statwell.exe", "plugin_host.exe", "passfold.dll", "acctgate.dll", "dirbind.dll", "namewell.dll"}


def utf16(text):
    return text.encode("utf-16-le")


def objdump(option, path):
    return subprocess.run([OBJDUMP, option, path], check=True, capture_output=True, text=True).stdout


def section_names(path):
    """The names of the sections of a PE file."""
    names = []
    for line in objdump("-h", path).splitlines():
        fields = line.split()
        if len(fields) > 2 and fields[0].isdigit():
            names.append(fields[1])
    return names


def debug_link(path):
    """The file name in the .gnu_debuglink section, or None."""
    objcopy = OBJDUMP[:-len("objdump")] + "objcopy"
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "link")
        result = subprocess.run([objcopy, "--dump-section", ".gnu_debuglink=" + out, path, os.path.join(work, "copy")],
                                capture_output=True)
        if result.returncode != 0 or not os.path.exists(out):
            return None
        with open(out, "rb") as f:
            return f.read().split(b"\0", 1)[0].decode()


class Shipped(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        zipped = os.path.join(cls.work.name, "zip")
        with zipfile.ZipFile(ZIP) as archive:
            archive.extractall(zipped)
        installed = os.path.join(cls.work.name, "msi")
        os.makedirs(installed)
        subprocess.run([MSIEXTRACT, "-C", installed, MSI], check=True, capture_output=True)
        cls.files = {}
        for kind, top in (("zip", zipped), ("msi", installed)):
            for folder, _, names in os.walk(top):
                for name in names:
                    if name.lower().endswith((".exe", ".dll")):
                        cls.files[f"{kind}:{name}"] = os.path.join(folder, name)
        debug = os.path.join(cls.work.name, "debug")
        with zipfile.ZipFile(DEBUG_ZIP) as archive:
            archive.extractall(debug)
        cls.debug_files = {}
        for folder, _, names in os.walk(debug):
            for name in names:
                cls.debug_files[name] = os.path.join(folder, name)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_both_packages_ship_every_file(self):
        self.assertEqual(set(self.files), {f"{kind}:{name}" for kind in ("zip", "msi") for name in PE_NAMES})

    def test_stripped_with_a_debug_link(self):
        paths = [p.encode() for p in {BUILD_DIR, SOURCE_DIR, os.path.realpath(BUILD_DIR), os.path.realpath(SOURCE_DIR)}]
        for label, path in sorted(self.files.items()):
            with self.subTest(label):
                debug_sections = [s for s in section_names(path) if s.startswith(".debug")]
                self.assertEqual(debug_sections, [])
                with open(path, "rb") as f:
                    data = f.read()
                for folder in paths:
                    self.assertNotIn(folder, data)
                    self.assertNotIn(folder.replace(b"/", b"\\"), data)
                link = debug_link(path)
                self.assertEqual(link, os.path.basename(path) + ".debug")
                self.assertIn(link, self.debug_files)
                self.assertIn(".debug_info", section_names(self.debug_files[link]))

    def test_document_links_stay_in_the_zip(self):
        with zipfile.ZipFile(ZIP) as archive:
            names = set(archive.namelist())
            documents = [n for n in names if n.endswith(".html")]
            self.assertTrue(documents)
            for name in documents:
                text = archive.read(name).decode()
                for target in re.findall(r'href="([^"]*)"', text):
                    if re.match(r"^([a-z][a-z0-9+.-]*:|#)", target, re.I):
                        continue
                    path = posixpath.normpath(posixpath.join(posixpath.dirname(name), target.split("#")[0]))
                    with self.subTest(document=name, link=target):
                        self.assertIn(path, names)

    def test_security_flags(self):
        for label, path in sorted(self.files.items()):
            with self.subTest(label):
                private = objdump("-p", path)
                wanted = {"DYNAMIC_BASE", "NX_COMPAT"}
                if "pei-x86-64" in objdump("-f", path):
                    wanted.add("HIGH_ENTROPY_VA")
                flags = private.split("DllCharacteristics", 1)[1].split("SizeOfStackReserve", 1)[0]
                self.assertEqual(wanted - set(flags.split()), set())

    def test_version_resource_and_manifest(self):
        numbers = (VERSION + ".0.0.0").split(".")[:4]
        version = ".".join(numbers)
        for label, path in sorted(self.files.items()):
            with self.subTest(label):
                with open(path, "rb") as f:
                    data = f.read()
                name = os.path.basename(path)
                for text in ("ProductName", "statwell", "FileDescription", "FileVersion", version,
                             "OriginalFilename", name):
                    self.assertIn(utf16(text), data, text)
                if name.endswith(".exe"):
                    for text in (b'level="asInvoker"', b"<supportedOS Id=", b">UTF-8</activeCodePage>"):
                        self.assertIn(text, data)


if __name__ == "__main__":
    OBJDUMP, MSIEXTRACT, VERSION, BUILD_DIR, SOURCE_DIR, ZIP, MSI, DEBUG_ZIP = sys.argv[1:9]
    unittest.main(argv=sys.argv[:1], verbosity=2)
