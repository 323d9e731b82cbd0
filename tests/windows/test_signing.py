#!/usr/bin/env python3
"""Signing the Windows packages: make_packages.py with --sign and a
throwaway certificate signs every PE file (in the zip and inside the MSI)
and the MSI itself, and osslsigncode verifies each against that
certificate; the unsigned build's files carry no signature.
usage: test_signing.py OSSLSIGNCODE MSIEXTRACT ARGUMENTS_FILE UNSIGNED_ZIP"""
import os
import subprocess
import sys
import tempfile
import unittest
import zipfile

OSSLSIGNCODE = MSIEXTRACT = ARGUMENTS = UNSIGNED_ZIP = None
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "packaging", "windows",
                      "make_packages.py")


def verify(path, certificate):
    return subprocess.run([OSSLSIGNCODE, "verify", "-CAfile", certificate, "-in", path], capture_output=True,
                          text=True)


def portable_files(top):
    return sorted(os.path.join(d, n) for d, _, names in os.walk(top) for n in names
                  if n.lower().endswith((".exe", ".dll")))


class Signing(unittest.TestCase):
    def test_every_file_signed_and_verified(self):
        with tempfile.TemporaryDirectory() as work:
            certificate, key = os.path.join(work, "cert.pem"), os.path.join(work, "key.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                            "-subj", "/CN=statwell test signer", "-keyout", key, "-out", certificate],
                           check=True, capture_output=True)
            out = os.path.join(work, "dist")
            subprocess.run([sys.executable, SCRIPT, "@" + ARGUMENTS, "--out", out, "--sign", certificate, key],
                           check=True, capture_output=True)
            [zip_name] = [n for n in os.listdir(out) if n.endswith(".zip") and not n.endswith("-debug.zip")]
            [msi_name] = [n for n in os.listdir(out) if n.endswith(".msi")]
            unpacked = os.path.join(work, "zip")
            with zipfile.ZipFile(os.path.join(out, zip_name)) as archive:
                archive.extractall(unpacked)
            installed = os.path.join(work, "msi")
            os.makedirs(installed)
            subprocess.run([MSIEXTRACT, "-C", installed, os.path.join(out, msi_name)], check=True,
                           capture_output=True)
            signed = portable_files(unpacked) + portable_files(installed) + [os.path.join(out, msi_name)]
            self.assertEqual(len(signed), 13, signed)
            for path in signed:
                with self.subTest(os.path.relpath(path, work)):
                    result = verify(path, certificate)
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertIn("statwell test signer", result.stdout)

            # The packages of the plain build are not signed.
            plain = os.path.join(work, "plain")
            with zipfile.ZipFile(UNSIGNED_ZIP) as archive:
                archive.extractall(plain)
            for path in portable_files(plain):
                self.assertNotEqual(verify(path, certificate).returncode, 0, path)


if __name__ == "__main__":
    OSSLSIGNCODE, MSIEXTRACT, ARGUMENTS, UNSIGNED_ZIP = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)
