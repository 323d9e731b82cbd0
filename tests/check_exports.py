#!/usr/bin/env python3
"""Checks that a plug-in exports exactly the given names: the dynamic symbol
table of a shared object, or the export table of a Windows DLL, where each
name must also stand undecorated (no "_Init@4", no "Init@4").
usage: check_exports.py [--objdump OBJDUMP] PLUGIN NAME..."""
import subprocess
import sys

# Symbols that the linker or the sanitizer runtimes add to every library.
IGNORED_PREFIXES = ("__asan", "__odr_asan", "__ubsan", "__sanitizer", "__lsan")
IGNORED = {"_init", "_fini", "_edata", "_end", "__bss_start"}


def defined_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", path], check=True,
                         capture_output=True, text=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            names.add(parts[2].split("@")[0])
    return {n for n in names if n not in IGNORED and not n.startswith(IGNORED_PREFIXES)}


def pe_exports(path, objdump):
    """The names of the "[Ordinal/Name Pointer] Table" rows of objdump -p:
    each row is "[   0] Name". Decorations are kept, so they count."""
    out = subprocess.run([objdump, "-p", path], check=True, capture_output=True, text=True).stdout
    names = set()
    in_table = False
    for line in out.splitlines():
        if "[Ordinal/Name Pointer] Table" in line:
            in_table = True
            continue
        if in_table:
            row = line.strip()
            if not row.startswith("["):
                break
            names.add(row.split("]", 1)[1].strip())
    return names


def main():
    args = sys.argv[1:]
    objdump = None
    if args[:1] == ["--objdump"]:
        objdump, args = args[1], args[2:]
    path, wanted = args[0], set(args[1:])
    if path.lower().endswith(".dll"):
        found = pe_exports(path, objdump or "objdump")
    else:
        found = defined_symbols(path)
    if found != wanted:
        print(f"{path}: exports {sorted(found)}, expected exactly {sorted(wanted)}")
        return 1
    print(f"{path}: exports exactly {sorted(wanted)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
