#!/usr/bin/env python3
"""Checks an MSI's tables as Windows Installer will read them, for what
Wine does not show:

- A deferred custom action sees only the properties known when the
  installation script is written. Every property that a deferred action
  of InstallExecuteSequence uses (in its command line, its source, its
  condition) must be set by an action sequenced before it; one that no
  action sets must be public (given on msiexec's command line), in the
  Property table, a folder of the Directory table, or one the installer
  sets itself.
- A deferred action that runs an installed file runs after InstallFiles.
- RemoveExistingProducts sits where ICE63 allows it: between
  InstallValidate and InstallInitialize, right after InstallInitialize,
  right after InstallExecute or InstallExecuteAgain, or after
  InstallFinalize.
- Every PE file in the File table has a version.
usage: check_msi.py MSIINFO MSI..."""
import re
import subprocess
import sys

# Set by the installer before the first action, or by the standard action
# named.
INSTALLER_PROPERTIES = {"Installed", "REMOVE", "REINSTALL", "REINSTALLMODE", "UPGRADINGPRODUCTCODE", "ProductCode",
                        "CommonAppDataFolder", "ProgramFilesFolder", "ProgramFiles64Folder", "SystemFolder",
                        "System64Folder", "WindowsFolder", "TARGETDIR", "SourceDir", "VersionNT", "VersionNT64",
                        "Privileged", "AdminUser"}
STANDARD_SETTERS = {"WIX_UPGRADE_DETECTED": "FindRelatedProducts", "WIX_DOWNGRADE_DETECTED": "FindRelatedProducts"}
DEFERRED = 0x400
WORDS = re.compile(r"[A-Za-z_][A-Za-z0-9_.]*")
CONDITION_WORDS = {"AND", "OR", "NOT", "XOR", "EQV", "IMP"}


def table(msiinfo, msi, name):
    """The rows of one table, each a list of its columns' texts."""
    text = subprocess.run([msiinfo, "export", msi, name], check=True, capture_output=True, text=True).stdout
    return [line.split("\t") for line in text.splitlines()[3:]]


def formatted_properties(text):
    """The properties [NAME] of a formatted text; [#file], [!file], [$comp],
    [\\x] and [~] are not properties."""
    return {name for name in re.findall(r"\[([^\[\]]+)\]", text) if name[0] not in "#!$\\~"}


def condition_properties(condition):
    """The property names of a condition, without its literals."""
    bare = re.sub(r'"[^"]*"', " ", condition)
    return {word for word in WORDS.findall(bare) if word.upper() not in CONDITION_WORDS and not word[0].isdigit()}


def is_public(name):
    return not any(c.islower() for c in name)


def problems(msiinfo, msi):
    found = []
    sequence = {row[0]: (int(row[2]), row[1]) for row in table(msiinfo, msi, "InstallExecuteSequence")}
    actions = {row[0]: (int(row[1]), row[2], row[3]) for row in table(msiinfo, msi, "CustomAction")}
    defined = {row[0] for row in table(msiinfo, msi, "Property")}
    folders = {row[0] for row in table(msiinfo, msi, "Directory")}
    file_keys = {row[0] for row in table(msiinfo, msi, "File")}

    # Where each property is set: by a custom action that sets one (51, or
    # 35 for a folder), by AppSearch, or by CostFinalize for the folders.
    setters = {}
    for action, (kind, source, _) in actions.items():
        if kind & 0x3F in (51, 35) and action in sequence:
            setters.setdefault(source, []).append(sequence[action][0])
    for row in table(msiinfo, msi, "AppSearch"):
        if "AppSearch" in sequence:
            setters.setdefault(row[0], []).append(sequence["AppSearch"][0])
    for name, action in STANDARD_SETTERS.items():
        if action in sequence:
            setters.setdefault(name, []).append(sequence[action][0])

    for action, (kind, source, target) in sorted(actions.items()):
        if not kind & DEFERRED or action not in sequence:
            continue
        at, condition = sequence[action]
        used = formatted_properties(target) | condition_properties(condition)
        if kind & 0x3F in (50, 34, 19):  # a property or folder as the source
            used.add(source)
        if kind & 0x3F == 18:  # an installed file
            if source not in file_keys:
                found.append(f"{action}: runs {source}, which is not a file of the package")
            elif at < sequence.get("InstallFiles", (1 << 30,))[0]:
                found.append(f"{action}: runs {source} at {at}, before InstallFiles installs it")
        for name in sorted(used):
            if name in setters:
                late = [step for step in setters[name] if step >= at]
                if late:
                    found.append(f"{action} (at {at}) uses {name}, which is set only later, at {late}")
            elif name in folders:
                if at <= sequence.get("CostFinalize", (1 << 30,))[0]:
                    found.append(f"{action} (at {at}) uses the folder {name} before CostFinalize")
            elif not (is_public(name) or name in defined or name in INSTALLER_PROPERTIES):
                found.append(f"{action} (at {at}) uses the private property {name}, which nothing sets")

    steps = sorted((step, name) for name, (step, _) in sequence.items())
    order = [name for _, name in steps]
    if "RemoveExistingProducts" in sequence:
        where = order.index("RemoveExistingProducts")
        before = order[where - 1] if where else ""
        at = sequence["RemoveExistingProducts"][0]
        allowed = (sequence["InstallValidate"][0] < at < sequence["InstallInitialize"][0] or
                   before in ("InstallInitialize", "InstallExecute", "InstallExecuteAgain") or
                   at > sequence["InstallFinalize"][0])
        if not allowed:
            found.append(f"RemoveExistingProducts at {at}, after {before}: ICE63 does not allow it there")

    for row in table(msiinfo, msi, "File"):
        if row[2].lower().endswith((".exe", ".dll")) and not row[4]:
            found.append(f"the File table has no version for {row[2]}")
    return found


def main():
    msiinfo, packages = sys.argv[1], sys.argv[2:]
    failed = False
    for msi in packages:
        for problem in problems(msiinfo, msi):
            print(f"{msi}: {problem}")
            failed = True
        if not failed:
            print(f"{msi}: deferred actions, RemoveExistingProducts and file versions as Windows needs them")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
