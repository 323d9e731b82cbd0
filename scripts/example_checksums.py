#!/usr/bin/env python3
"""The MD5 sums of every version of each web server set-up that a release
told administrators to copy (or that the package shipped) into /etc, by
the file it went to, from the repository's history: what the Debian
maintainer script needs to tell an unchanged copy, which it replaces, from
one of the administrator's own, which it keeps and names.

    scripts/example_checksums.py            prints the lists as shell lines
    scripts/example_checksums.py --update F writes them into maintainer script F
    scripts/example_checksums.py --check F  exits 1 when maintainer script F
                                            misses a sum of the history
                                            (77 outside a git work tree)

A set-up counts for a place from every commit whose deploy.md names the
command that puts it there, or whose package ships it there.
"""

import hashlib
import os
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The shell variable of each place, the examples that went there, and the
# text of deploy.md (or of the package's rules) that sent them.
PLACES = [
    ("known_lighttpd", "/etc/lighttpd/conf-available/50-statwell.conf", [
        ("docs/examples/lighttpd/50-statwell.conf", "docs/deploy.md",
         "cp docs/examples/lighttpd/50-statwell.conf /etc/lighttpd/conf-available/"),
        ("docs/examples/lighttpd/50-statwell.conf", "packaging/Packaging.cmake", "/etc/lighttpd/conf-available"),
    ]),
    ("known_apache_conf", "/etc/apache2/conf-available/statwell.conf", [
        ("docs/examples/apache2/statwell.conf", "packaging/Packaging.cmake", "/etc/apache2/conf-available"),
    ]),
    ("known_apache_site", "/etc/apache2/sites-available/statwell.conf", [
        ("docs/examples/apache2/statwell.conf", "docs/deploy.md",
         "cp docs/examples/apache2/statwell.conf /etc/apache2/sites-available/"),
        ("docs/examples/apache2/statwell-site.conf", "docs/deploy.md",
         "/apache2/statwell-site.conf /etc/apache2/sites-available/statwell.conf"),
    ]),
    ("known_nginx_site", "/etc/nginx/sites-available/statwell", [
        ("docs/examples/nginx/statwell", "docs/deploy.md", "cp docs/examples/nginx/statwell /etc/nginx/sites-available/"),
        ("docs/examples/nginx/statwell", "docs/deploy.md",
         "cp /usr/share/doc/statwell/examples/nginx/statwell /etc/nginx/sites-available/"),
    ]),
    ("known_fail2ban_filter", "/etc/fail2ban/filter.d/statwell.conf", [
        ("docs/examples/fail2ban/filter.d/statwell.conf", "packaging/Packaging.cmake", "/etc/fail2ban/filter.d"),
    ]),
]


def git(*arguments):
    return subprocess.run(["git", "-C", TOP] + list(arguments), check=True, capture_output=True).stdout


def file_at(commit, path):
    """The bytes of path at commit, or None where it did not exist."""
    done = subprocess.run(["git", "-C", TOP, "show", "%s:%s" % (commit, path)], capture_output=True)
    return done.stdout if done.returncode == 0 else None


def known_sums():
    """{variable: sorted MD5 sums} over the history of HEAD and the work
    tree as it stands."""
    commits = git("rev-list", "HEAD", "--", "docs", "packaging").decode().split()
    found = {variable: set() for variable, _, _ in PLACES}
    for commit in [None] + commits:
        for variable, _, sources in PLACES:
            for example, guide, command in sources:
                if commit is None:
                    text, data = read(guide), read_bytes(example)
                else:
                    text, data = file_at(commit, guide), file_at(commit, example)
                    text = text.decode("utf-8", "replace") if text is not None else None
                if text is not None and data is not None and command in text:
                    found[variable].add(hashlib.md5(data).hexdigest())
    return {variable: sorted(sums) for variable, sums in found.items()}


def read(path):
    try:
        with open(os.path.join(TOP, path), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def read_bytes(path):
    try:
        with open(os.path.join(TOP, path), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def main():
    if subprocess.run(["git", "-C", TOP, "rev-parse", "HEAD"], capture_output=True).returncode != 0:
        print("skipped: %s is not a git work tree with history" % TOP)
        sys.exit(77)
    sums = known_sums()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            script = f.read()
        missing = [(variable, s) for variable, listed in sums.items() for s in listed if s not in script]
        for variable, s in missing:
            print("%s misses %s of %s" % (sys.argv[2], s, variable))
        sys.exit(1 if missing else 0)
    lines = "".join('# %s\n%s="%s"\n' % (place, variable, " ".join(sums[variable])) for variable, place, _ in PLACES)
    if len(sys.argv) == 3 and sys.argv[1] == "--update":
        # The lines from the first place's comment to the last variable.
        with open(sys.argv[2]) as f:
            script = f.read()
        start = script.index("# %s\n" % PLACES[0][1])
        end = script.index("\n", script.index("\n%s=" % PLACES[-1][0]) + 1) + 1
        with open(sys.argv[2], "w") as f:
            f.write(script[:start] + lines + script[end:])
        return
    sys.stdout.write(lines)


if __name__ == "__main__":
    main()
