#!/usr/bin/env python3
"""Checks that a plug-in's dynamic symbol table defines exactly the given
exports: usage check_exports.py PLUGIN.so NAME..."""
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


def main():
    path, wanted = sys.argv[1], set(sys.argv[2:])
    found = defined_symbols(path)
    if found != wanted:
        print(f"{path}: exports {sorted(found)}, expected exactly {sorted(wanted)}")
        return 1
    print(f"{path}: exports exactly {sorted(wanted)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
