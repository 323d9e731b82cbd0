#!/usr/bin/env python3
"""Makes the Windows packages of one build: a zip laid out for Windows and
an MSI (through wixl), both from one staged folder.

  statwell\\statwell.exe        the CGI program
  plugins\\*.dll                the plug-ins
  tools\\plugin_host.exe        the plug-in host
  doc\\*.html                   the READMEs (cmark) and manual pages (mandoc)
  examples\\iis\\web.config, examples\\apache\\statwell.conf

The MSI installs that tree into Program Files\\statwell and, when there is
no token key yet, makes one with "statwell.exe --make-key" (for the account
named by the KEYOWNER property, else for the account that runs the
install); an uninstall removes the files and keeps the key.

usage: make_packages.py --arch win32|win64 --version V --out DIR
           --program statwell.exe --host plugin_host.exe --plugin DLL...
           --manual PAGE... --readme NAME=FILE.md... --example PATH=FILE...
           [--wixl WIXL] [--msibuild MSIBUILD] [--msiinfo MSIINFO]
           [--mandoc MANDOC] [--cmark CMARK]"""
import argparse
import os
import shutil
import subprocess
import sys
import uuid
import zipfile
from xml.sax.saxutils import quoteattr

# Fixed, so that each package's upgrade code and component ids stay the same
# from one build to the next.
NAMESPACE = uuid.UUID("5b0d7c8e-3f41-4a59-9a57-1c2f6d1e0a44")
KEY_FILE = "statwell\\token.key"  # below CommonAppDataFolder (C:\ProgramData)


def html_of_markdown(cmark, source, title):
    body = subprocess.run([cmark, source], check=True, capture_output=True, text=True).stdout
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title></head><body>\n%s</body></html>\n"
            % (title, body))


def html_of_manual(mandoc, source):
    return subprocess.run([mandoc, "-T", "html", source], check=True, capture_output=True, text=True).stdout


def stage(args, root):
    """The package's tree under root: {relative Windows path: bytes}."""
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
    for entry in args.readme:
        name, source = entry.split("=", 1)
        files["doc\\%s.html" % name] = html_of_markdown(args.cmark, source, name).encode()
    for entry in args.example:
        path, source = entry.split("=", 1)
        add_file("examples\\" + path.replace("/", "\\"), source)
    shutil.rmtree(root, ignore_errors=True)
    for path, data in files.items():
        target = os.path.join(root, *path.split("\\"))
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "wb") as f:
            f.write(data)
    return files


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
    # The key is made only where there is none, by statwell.exe itself, as
    # the system account (deferred, not impersonated) so it may write into
    # ProgramData and give the file to another account. cmd.exe tests for
    # the file, so an existing key is kept and any other failure of
    # --make-key fails the install.
    check = '/c if not exist "[CommonAppDataFolder]%s" "[#%s]" --make-key' % (KEY_FILE, program)
    lines += ['        </Directory>',
              '      </Directory>',
              '    </Directory>',
              '    <Feature Id="Everything" Level="1">']
    lines += ['      <ComponentRef Id="%s"/>' % ref for ref in refs]
    lines += ['    </Feature>',
              '    <CustomAction Id="FindCommandShell" Property="COMMANDSHELL" Value="[SystemFolder]cmd.exe"/>',
              '    <CustomAction Id="MakeKeyForOwner" Property="COMMANDSHELL" Execute="deferred" Impersonate="no"'
              ' Return="check" ExeCommand=%s/>' % quoteattr(check + ' --owner "[KEYOWNER]"'),
              '    <CustomAction Id="MakeKey" Property="COMMANDSHELL" Execute="deferred" Impersonate="no"'
              ' Return="check" ExeCommand=%s/>' % quoteattr(check),
              '    <InstallExecuteSequence>',
              '      <Custom Action="FindCommandShell" After="CostFinalize">NOT Installed</Custom>',
              '      <Custom Action="MakeKeyForOwner" After="InstallFiles">NOT Installed AND KEYOWNER</Custom>',
              '      <Custom Action="MakeKey" After="MakeKeyForOwner">NOT Installed AND NOT KEYOWNER</Custom>',
              '    </InstallExecuteSequence>',
              '  </Product>',
              '</Wix>', '']
    return "\n".join(lines)


def secure_property(msibuild, msiinfo, msi, name):
    """Adds name to the package's SecureCustomProperties, which wixl fills
    itself (and has no Secure attribute for): a public property given on
    msiexec's command line reaches the elevated server side of a
    per-machine install only when listed there."""
    table = subprocess.run([msiinfo, "export", msi, "Property"], check=True, capture_output=True, text=True).stdout
    listed = [line.split("\t", 1)[1] for line in table.splitlines() if line.startswith("SecureCustomProperties\t")]
    names = [n for n in (listed[0].split(";") if listed else []) if n] + [name]
    value = ";".join(names)
    if listed:
        query = "UPDATE `Property` SET `Value` = '%s' WHERE `Property` = 'SecureCustomProperties'" % value
    else:
        query = "INSERT INTO `Property` (`Property`, `Value`) VALUES ('SecureCustomProperties', '%s')" % value
    subprocess.run([msibuild, msi, "-q", query], check=True)


def main():
    parser = argparse.ArgumentParser()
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
    args = parser.parse_args()

    name = "statwell-%s-%s" % (args.version, args.arch)
    os.makedirs(args.out, exist_ok=True)
    root = os.path.join(args.out, name)
    files = stage(args, root)
    write_zip(files, name, os.path.join(args.out, name + ".zip"))
    wxs = os.path.join(args.out, name + ".wxs")
    with open(wxs, "w", encoding="utf-8") as f:
        f.write(wxs_text(files, root, args.arch, args.version))
    msi = os.path.join(args.out, name + ".msi")
    part = os.path.abspath(msi + ".part")
    subprocess.run([args.wixl, "-a", "x64" if args.arch == "win64" else "x86", "-o", part, os.path.basename(wxs)],
                   check=True, cwd=args.out)
    secure_property(args.msibuild, args.msiinfo, part, "KEYOWNER")
    os.replace(msi + ".part", msi)
    return 0


if __name__ == "__main__":
    sys.exit(main())
