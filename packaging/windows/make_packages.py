#!/usr/bin/env python3
"""Makes the Windows packages of one build: a zip laid out for Windows and
an MSI (through wixl), both from one staged folder.

  statwell\\statwell.exe        the CGI program
  plugins\\*.dll                the plug-ins
  tools\\plugin_host.exe        the plug-in host
  doc\\*.html                   the READMEs (cmark) and manual pages (mandoc)
  examples\\iis\\web.config, examples\\apache\\statwell.conf

The PE files are shipped stripped; their debug information goes into
NAME-debug.zip beside the packages (statwell.exe.debug, ..., each named by
its file's debug link). With --sign, every PE file and the MSI are signed.

The MSI installs that tree into Program Files\\statwell, records the folder
as InstallDir under HKLM\\Software\\statwell and, when there is no token key
yet (on an install and on a repair), makes one by running the installed
"statwell.exe --make-key" as the system account: for the account named by
the KEYOWNER property, else for LocalSystem itself. An uninstall removes
the files and keeps the key.

usage: make_packages.py --arch win32|win64 --version V --out DIR
           --program statwell.exe --host plugin_host.exe --plugin DLL...
           --manual PAGE... --readme NAME=FILE.md... --example PATH=FILE...
           [--wixl WIXL] [--msibuild MSIBUILD] [--msiinfo MSIINFO]
           [--mandoc MANDOC] [--cmark CMARK] [--objcopy OBJCOPY]
           [--sign CERT KEY [--timestamp URL]] [--osslsigncode OSSLSIGNCODE]
The arguments may come from a file, one a line: make_packages.py @FILE."""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid
import zipfile
from xml.sax.saxutils import escape, quoteattr

# Fixed, so that each package's upgrade code and component ids stay the same
# from one build to the next.
NAMESPACE = uuid.UUID("5b0d7c8e-3f41-4a59-9a57-1c2f6d1e0a44")
KEY_FILE = "statwell\\token.key"  # below CommonAppDataFolder (C:\ProgramData)


def relink(body, source, shipped):
    """body's links to files of the source tree, made for the doc folder:
    a link to a Markdown file that is shipped (shipped maps its real path
    to its HTML name) points at that HTML file, and a link to any other
    file of the tree, which the packages do not hold, becomes its text."""
    def mend(match):
        target, text = match.group(1), match.group(2)
        if re.match(r"^([a-z][a-z0-9+.-]*:|#|/)", target, re.I):
            return match.group(0)
        path, _, fragment = target.partition("#")
        real = os.path.realpath(os.path.join(os.path.dirname(source), path))
        if real in shipped:
            return '<a href="%s%s">%s</a>' % (shipped[real], "#" + fragment if fragment else "", text)
        return text
    return re.sub(r'<a href="([^"]*)">(.*?)</a>', mend, body, flags=re.S)


def html_of_markdown(cmark, source, title, shipped):
    body = relink(subprocess.run([cmark, source], check=True, capture_output=True, text=True).stdout, source, shipped)
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title></head><body>\n%s</body></html>\n"
            % (title, body))


def html_of_manual(mandoc, source):
    return subprocess.run([mandoc, "-T", "html", source], check=True, capture_output=True, text=True).stdout


def stage(args):
    """The package's tree: {relative Windows path: bytes}."""
    files = {}

    def add_file(path, source):
        with open(source, "rb") as f:
            files[path] = f.read()

    add_file("statwell\\statwell.exe", args.program)
    add_file("tools\\plugin_host.exe", args.host)
    for plugin in args.plugin:
        add_file("plugins\\" + os.path.basename(plugin), plugin)
    for page in args.manual:
        files["doc\\%s.html" % os.path.basename(page)] = html_of_manual(args.mandoc, page).encode()
    shipped = {os.path.realpath(entry.split("=", 1)[1]): entry.split("=", 1)[0] + ".html" for entry in args.readme}
    for entry in args.readme:
        name, source = entry.split("=", 1)
        files["doc\\%s.html" % name] = html_of_markdown(args.cmark, source, name, shipped).encode()
    for entry in args.example:
        path, source = entry.split("=", 1)
        add_file("examples\\" + path.replace("/", "\\"), source)
    return files


def lay_out(files, root):
    """Writes files into the folder root, which wixl packs."""
    shutil.rmtree(root, ignore_errors=True)
    for path, data in files.items():
        target = os.path.join(root, *path.split("\\"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)


def write_zip(files, top, path):
    """Every file under the folder top, in a stable order and with a fixed
    time, so the same files give the same zip."""
    with zipfile.ZipFile(path + ".part", "w", zipfile.ZIP_DEFLATED) as archive:
        for name in sorted(files):
            info = zipfile.ZipInfo(top + "/" + name.replace("\\", "/"), date_time=(2020, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, files[name])
    os.replace(path + ".part", path)


def identifier(path):
    """A WiX identifier for a staged path."""
    return "f_" + "".join(c if c.isalnum() else "_" for c in path)


def wxs_text(files, root, arch, version):
    win64 = arch == "win64"
    program_files = "ProgramFiles64Folder" if win64 else "ProgramFilesFolder"
    component_win64 = ' Win64="yes"' if win64 else ""
    folders = set()
    for path in files:
        parts = path.split("\\")[:-1]
        folders |= {"\\".join(parts[:i + 1]) for i in range(len(parts))}
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">',
             '  <Product Id="*" Name="statwell" Language="1033" Version=%s Manufacturer="statwell developers"'
             % quoteattr(version),
             '           UpgradeCode="%s">' % uuid.uuid5(NAMESPACE, "upgrade " + arch),
             '    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"'
             ' Description="statwell: web pages of a caching proxy\'s management reports, and its plug-ins"/>',
             '    <MajorUpgrade DowngradeErrorMessage="A newer statwell is installed."/>',
             '    <Media Id="1" Cabinet="statwell.cab" EmbedCab="yes"/>',
             '    <Directory Id="TARGETDIR" Name="SourceDir">',
             '      <Directory Id="%s">' % program_files,
             '        <Directory Id="INSTALLFOLDER" Name="statwell">']
    refs = []

    def emit(folder, depth):
        """The Directory element of folder ("" for the top) with its files
        and, nested, its subfolders."""
        indent = "  " * depth
        if folder:
            lines.append('%s<Directory Id="%s" Name=%s>' % (indent, identifier("d_" + folder),
                                                            quoteattr(folder.rsplit("\\", 1)[-1])))
        for path in sorted(p for p in files if p.rsplit("\\", 1)[0] == folder):
            ident = identifier(path)
            guid = uuid.uuid5(NAMESPACE, arch + " " + path)
            # Relative to the folder of the source file, where wixl runs.
            source = "/".join([os.path.basename(root)] + path.split("\\"))
            lines.append('%s  <Component Id="c%s" Guid="%s"%s><File Id="%s" Source=%s KeyPath="yes"/>'
                         '</Component>' % (indent, ident, guid, component_win64, ident, quoteattr(source)))
            refs.append("c" + ident)
        for sub in sorted(f for f in folders if f.rsplit("\\", 1)[0] == folder and f != folder and
                          f.count("\\") == (folder.count("\\") + 1 if folder else 0)):
            emit(sub, depth + 1)
        if folder:
            lines.append(indent + "</Directory>")

    for top in sorted(f for f in folders if "\\" not in f):
        emit(top, 5)
    program = identifier("statwell\\statwell.exe")
    lines += ['          <Component Id="cInstallDir" Guid="%s"%s>' % (uuid.uuid5(NAMESPACE, arch + " InstallDir"),
                                                                   component_win64),
              '            <RegistryValue Root="HKLM" Key="Software\\statwell" Name="InstallDir" Type="string"'
              ' Value="[INSTALLFOLDER]" KeyPath="yes"/>',
              '          </Component>']
    refs.append("cInstallDir")
    # The key is made by statwell.exe itself, straight from the installed
    # file (no shell), as the system account (deferred, not impersonated)
    # so it may write into ProgramData and give the file to another
    # account. The command line is formatted when the script is written;
    # KEYOWNER is public, and the conditions read KEYPRESENT, which
    # AppSearch sets at the start (finish_msi). The owner goes inside
    # quotes; the launch conditions refuse the only owners that quoting
    # cannot carry whole: one holding a quote, or ending in a backslash
    # (which would escape the closing quote).
    # The key's path is given, so the key made is the one AppSearch looks
    # for, whatever STATWELL_KEY_FILE the system's environment holds.
    key_path = '"[CommonAppDataFolder]%s"' % KEY_FILE
    key_condition = 'NOT REMOVE~="ALL" AND NOT KEYPRESENT'
    lines += ['        </Directory>',
              '      </Directory>',
              '    </Directory>',
              '    <Property Id="DoubleQuote" Value="&quot;"/>',
              '    <Condition Message="KEYOWNER must not hold a double quote (&quot;).">'
              'NOT (KEYOWNER &gt;&lt; DoubleQuote)</Condition>',
              '    <Condition Message="KEYOWNER must not end in a backslash.">NOT (KEYOWNER &gt;&gt; "\\")</Condition>',
              '    <Feature Id="Everything" Level="1">']
    lines += ['      <ComponentRef Id="%s"/>' % ref for ref in refs]
    lines += ['    </Feature>',
              '    <CustomAction Id="MakeKeyForOwner" FileKey="%s" Execute="deferred" Impersonate="no"'
              ' Return="check" ExeCommand=%s/>' % (program, quoteattr('--make-key --owner "[KEYOWNER]" ' + key_path)),
              '    <CustomAction Id="MakeKey" FileKey="%s" Execute="deferred" Impersonate="no"'
              ' Return="check" ExeCommand=%s/>' % (program, quoteattr("--make-key " + key_path)),
              '    <InstallExecuteSequence>',
              '      <Custom Action="MakeKeyForOwner" After="InstallFiles">%s AND KEYOWNER</Custom>'
              % escape(key_condition),
              '      <Custom Action="MakeKey" After="MakeKeyForOwner">%s AND NOT KEYOWNER</Custom>'
              % escape(key_condition),
              '    </InstallExecuteSequence>',
              '  </Product>',
              '</Wix>', '']
    return "\n".join(lines)


def msi_query(msibuild, msi, query):
    subprocess.run([msibuild, msi, "-q", query], check=True)


def msi_table(msiinfo, msi, table):
    """The rows of one table of msi, each a list of its columns' texts."""
    text = subprocess.run([msiinfo, "export", msi, table], check=True, capture_output=True, text=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


def secure_property(msibuild, msiinfo, msi, name):
    """Adds name to the package's SecureCustomProperties, which wixl fills
    itself (and has no Secure attribute for): a public property given on
    msiexec's command line reaches the elevated server side of a
    per-machine install only when listed there."""
    listed = [row[1] for row in msi_table(msiinfo, msi, "Property") if row[0] == "SecureCustomProperties"]
    names = [n for n in (listed[0].split(";") if listed else []) if n] + [name]
    value = ";".join(names)
    if listed:
        query = "UPDATE `Property` SET `Value` = '%s' WHERE `Property` = 'SecureCustomProperties'" % value
    else:
        query = "INSERT INTO `Property` (`Property`, `Value`) VALUES ('SecureCustomProperties', '%s')" % value
    msi_query(msibuild, msi, query)


def file_version(data):
    """The file version of a PE file's version resource, "a.b.c.d", or
    None without one."""
    at = data.find(b"\xbd\x04\xef\xfe")  # VS_FIXEDFILEINFO's signature
    if at < 0:
        return None
    most, least = struct.unpack_from("<II", data, at + 8)
    return "%d.%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF)


def finish_msi(msibuild, msiinfo, msi, files):
    """What wixl cannot write: the key search, the place of
    RemoveExistingProducts, and the files' versions.

    AppSearch sets KEYPRESENT when the token key exists, in both sequences,
    before anything reads it. RemoveExistingProducts goes between
    InstallValidate and InstallInitialize, where ICE63 allows it: the old
    version is removed whole (keeping the key, as every uninstall does)
    before the new one is installed. The File table gets each PE file's
    version from its resource, so a repair or an upgrade compares
    versions."""
    secure_property(msibuild, msiinfo, msi, "KEYOWNER")
    msi_query(msibuild, msi, "CREATE TABLE `DrLocator` (`Signature_` CHAR(72) NOT NULL, `Parent` CHAR(72), "
              "`Path` CHAR(255), `Depth` SHORT PRIMARY KEY `Signature_`, `Parent`, `Path`)")
    msi_query(msibuild, msi, "INSERT INTO `Signature` (`Signature`, `FileName`) VALUES ('KeyFile', '%s')"
              % KEY_FILE.rsplit("\\", 1)[1])
    msi_query(msibuild, msi, "INSERT INTO `DrLocator` (`Signature_`, `Path`, `Depth`) "
              "VALUES ('KeyFile', '[CommonAppDataFolder]%s', 0)" % KEY_FILE.rsplit("\\", 1)[0])
    msi_query(msibuild, msi, "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES ('KEYPRESENT', 'KeyFile')")
    for table in ("InstallExecuteSequence", "InstallUISequence"):
        msi_query(msibuild, msi, "INSERT INTO `%s` (`Action`, `Sequence`) VALUES ('AppSearch', 50)" % table)
    order = {row[0]: int(row[2]) for row in msi_table(msiinfo, msi, "InstallExecuteSequence")}
    place = order["InstallValidate"] + 1
    if place >= order["InstallInitialize"] or place in order.values():
        raise SystemExit("make_packages.py: no free step between InstallValidate and InstallInitialize")
    msi_query(msibuild, msi, "UPDATE `InstallExecuteSequence` SET `Sequence` = %d "
              "WHERE `Action` = 'RemoveExistingProducts'" % place)
    for path, data in files.items():
        if path.endswith((".exe", ".dll")):
            version = file_version(data)
            if version is None:
                raise SystemExit("make_packages.py: %s has no version resource" % path)
            msi_query(msibuild, msi, "UPDATE `File` SET `Version` = '%s', `Language` = '1033' WHERE `File` = '%s'"
                      % (version, identifier(path)))


def strip_and_sign(args, files, debug_zip):
    """Strips every PE file of files, keeping its debug information in
    NAME.debug (in the zip debug_zip) with a debug link to it, and signs
    it when args.sign names a certificate and key."""
    debug = {}
    with tempfile.TemporaryDirectory() as work:
        for path in sorted(files):
            if not path.endswith((".exe", ".dll")):
                continue
            name = path.rsplit("\\", 1)[1]
            full = os.path.join(work, name)
            symbols = full + ".debug"
            stripped = full + ".stripped"
            with open(full, "wb") as f:
                f.write(files[path])
            subprocess.run([args.objcopy, "--only-keep-debug", full, symbols], check=True)
            # The link is made in the debug file's folder, so it names it alone.
            subprocess.run([args.objcopy, "--strip-all", "--add-gnu-debuglink=" + os.path.basename(symbols),
                            full, stripped], check=True, cwd=work)
            if args.sign:
                sign_file(args, stripped)
            with open(stripped, "rb") as f:
                files[path] = f.read()
            with open(symbols, "rb") as f:
                debug[name + ".debug"] = f.read()
    write_zip(debug, os.path.basename(debug_zip)[:-len(".zip")], debug_zip)


def sign_file(args, path):
    """Signs path in place with Authenticode (SHA-256), and a time stamp
    when args.timestamp names a server."""
    cert, key = args.sign
    signed = path + ".signed"
    command = [args.osslsigncode, "sign", "-certs", cert, "-key", key, "-h", "sha256", "-n", "statwell"]
    if args.timestamp:
        command += ["-ts", args.timestamp]
    result = subprocess.run(command + ["-in", path, "-out", signed], capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("make_packages.py: signing %s failed: %s" % (os.path.basename(path),
                                                                    (result.stderr or result.stdout).strip()))
    os.replace(signed, path)


def main():
    parser = argparse.ArgumentParser(fromfile_prefix_chars="@")
    parser.add_argument("--arch", choices=["win32", "win64"], required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--plugin", nargs="+", required=True)
    parser.add_argument("--manual", nargs="+", required=True)
    parser.add_argument("--readme", nargs="+", required=True)
    parser.add_argument("--example", nargs="+", required=True)
    parser.add_argument("--wixl", default="wixl")
    parser.add_argument("--msibuild", default="msibuild")
    parser.add_argument("--msiinfo", default="msiinfo")
    parser.add_argument("--mandoc", default="mandoc")
    parser.add_argument("--cmark", default="cmark")
    parser.add_argument("--objcopy", default="objcopy")
    parser.add_argument("--osslsigncode", default="osslsigncode")
    parser.add_argument("--sign", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--timestamp", metavar="URL")
    args = parser.parse_args()

    name = "statwell-%s-%s" % (args.version, args.arch)
    os.makedirs(args.out, exist_ok=True)
    root = os.path.join(args.out, name)
    files = stage(args)
    strip_and_sign(args, files, os.path.join(args.out, name + "-debug.zip"))
    lay_out(files, root)
    write_zip(files, name, os.path.join(args.out, name + ".zip"))
    wxs = os.path.join(args.out, name + ".wxs")
    with open(wxs, "w", encoding="utf-8") as f:
        f.write(wxs_text(files, root, args.arch, args.version))
    msi = os.path.join(args.out, name + ".msi")
    part = os.path.abspath(msi + ".part")
    subprocess.run([args.wixl, "-a", "x64" if args.arch == "win64" else "x86", "-o", part, os.path.basename(wxs)],
                   check=True, cwd=args.out)
    finish_msi(args.msibuild, args.msiinfo, part, files)
    if args.sign:
        sign_file(args, part)
    os.replace(msi + ".part", msi)
    return 0


if __name__ == "__main__":
    sys.exit(main())
