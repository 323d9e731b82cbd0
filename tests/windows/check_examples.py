#!/usr/bin/env python3
"""Checks the Windows web server examples as far as this machine can: the
IIS web.config is well-formed XML that maps statwell.exe to the CGI module
and nothing else, passes statwell's own error pages through, and admits
the server itself over IPv4 and IPv6; every directive of the Apache for Windows snippet is one
of Apache's (its directive index, from the apache2-doc package), and its
log formats leave out the query string. Exit 77 when the index is missing.
usage: check_examples.py WEB_CONFIG APACHE_CONF [DIRECTIVE_INDEX]"""
import html
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

INDEX = "/usr/share/doc/apache2-doc/manual/en/mod/directives.html"


def check_web_config(path):
    problems = []
    root = ElementTree.parse(path).getroot()  # raises on XML that is not well-formed
    handlers = root.find("system.webServer/handlers")
    added = handlers.findall("add") if handlers is not None else []
    if handlers is None or handlers.find("clear") is None:
        problems.append("web.config: the handlers are not cleared first")
    if [(a.get("path"), a.get("modules")) for a in added] != [("statwell.exe", "CgiModule")]:
        problems.append("web.config: the one handler is not statwell.exe by CgiModule")
    errors = root.find("system.webServer/httpErrors")
    if errors is None or errors.get("existingResponse") != "PassThrough":
        problems.append("web.config: IIS would put its own error pages in place of statwell's")
    allowed = {a.get("ipAddress") for a in root.findall("system.webServer/security/ipSecurity/add")
               if a.get("allowed") == "true"}
    for address in ("127.0.0.1", "::1"):
        if address not in allowed:
            problems.append(f"web.config: ipSecurity does not admit {address}")
    return problems


def apache_directives(index):
    with open(index, encoding="utf-8") as f:
        text = f.read()
    names = re.findall(r'<li><a href="[^"]+"[^>]*>([^<]+)</a></li>', text)
    return {html.unescape(name).strip().lstrip("<").rstrip(">").lower() for name in names}


def check_apache_conf(path, known):
    problems = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            name = words[0].lstrip("<").lstrip("/").rstrip(">").lower()
            if name not in known:
                problems.append(f"{path}:{number}: {words[0]} is not an Apache directive")
            if name == "logformat" and re.search(r"%[<>]?(\{[^}]*\})?[rq]", line):
                problems.append(f"{path}:{number}: a log format that holds the query string")
    return problems


def main():
    web_config, apache_conf = sys.argv[1], sys.argv[2]
    index = sys.argv[3] if len(sys.argv) > 3 else INDEX
    problems = check_web_config(web_config)
    if not os.path.exists(index):
        print(f"skipped the Apache part: no directive index at {index} (package apache2-doc)")
        print("\n".join(problems))
        return 1 if problems else 77
    known = apache_directives(index)
    if len(known) < 300:
        problems.append(f"{index}: only {len(known)} directives read; the index has changed")
    problems += check_apache_conf(apache_conf, known)
    print("\n".join(problems) if problems else "the examples hold")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
