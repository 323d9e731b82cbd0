#!/usr/bin/env python3
"""Checks the Windows deliverables: each is a PE file of the given kind,
pei-i386 (32-bit) or pei-x86-64 (PE32+ for x86-64), that imports only
libraries every Windows system has, so it runs on its own without a
compiler's runtime beside it.
usage: check_pe.py OBJDUMP FORMAT FILE..."""
import subprocess
import sys

SYSTEM_LIBRARIES = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "advapi32.dll", "netapi32.dll",
                    "wldap32.dll", "bcrypt.dll", "user32.dll"}


def describe(objdump, path):
    header = subprocess.run([objdump, "-f", path], check=True, capture_output=True, text=True).stdout
    private = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    file_format = header.split("file format", 1)[1].split()[0] if "file format" in header else "?"
    imports = sorted({line.split(":", 1)[1].strip().lower()
                      for line in private.splitlines() if line.strip().startswith("DLL Name:")})
    return file_format, imports


def main():
    objdump, wanted_format, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    failed = False
    for path in paths:
        file_format, imports = describe(objdump, path)
        foreign = [name for name in imports if name not in SYSTEM_LIBRARIES]
        if file_format != wanted_format or foreign:
            print(f"{path}: format {file_format}, imports outside the system's: {foreign}")
            failed = True
        else:
            print(f"{path}: {file_format}, imports {', '.join(imports)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
