#!/usr/bin/env bash
# Installs from Debian's packages whatever the build and the tests need and
# the machine lacks. Idempotent: a second run installs nothing.
# The package names live in scripts/packages/*.txt, one per line; lines may
# carry a "debconf:" preset in front ("debconf: slapd slapd/... boolean true"),
# or "command: NAME PACKAGE..." to install the packages only when the command
# NAME is not on PATH (node and npm may come from elsewhere than Debian).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

wanted=()
presets=()
for list in "$here"/packages/*.txt; do
    while IFS= read -r line || [[ -n $line ]]; do
        line=${line%%#*}
        [[ -z ${line// } ]] && continue
        if [[ $line == debconf:* ]]; then
            presets+=("${line#debconf: }")
        elif [[ $line == command:* ]]; then
            read -r _ cmd pkgs <<<"$line"
            command -v "$cmd" >/dev/null || for p in $pkgs; do wanted+=("$p"); done
        else
            for p in $line; do wanted+=("$p"); done
        fi
    done <"$list"
done

missing=()
for p in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} == 0)); then
    echo "setup: all packages present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
for preset in "${presets[@]}"; do
    echo "$preset" | "${sudo[@]}" debconf-set-selections
done

# Installing a server package must not start a system service: a policy
# file that refuses every start does that. Ours is removed again at once.
made_policy=0
if [[ ! -e /usr/sbin/policy-rc.d ]]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee /usr/sbin/policy-rc.d >/dev/null
    "${sudo[@]}" chmod 755 /usr/sbin/policy-rc.d
    made_policy=1
fi
cleanup() { if ((made_policy)); then "${sudo[@]}" rm -f /usr/sbin/policy-rc.d; fi; }
trap cleanup EXIT

# Packages of another architecture (NAME:i386) need it added to dpkg first.
for p in "${missing[@]}"; do
    arch=${p#*:}
    [[ $arch == "$p" ]] && continue
    if ! dpkg --print-foreign-architectures | grep -qx "$arch" && [[ $arch != $(dpkg --print-architecture) ]]; then
        "${sudo[@]}" dpkg --add-architecture "$arch"
    fi
done

# Another install (unattended-upgrades, a second set-up) may hold Debian's
# package lock: wait up to 15 minutes for it rather than fail at once. The
# timeout covers dpkg's lock; the package lists' lock of "update" is waited
# for here, as long as that is what the update reports.
lock_wait=(-o DPkg::Lock::Timeout=900)
for attempt in $(seq 90); do
    if report=$("${sudo[@]}" apt-get "${lock_wait[@]}" update -qq 2>&1); then
        break
    fi
    if [[ $report != *"Could not get lock"* || $attempt == 90 ]]; then
        echo "$report" >&2
        exit 1
    fi
    echo "setup: the package lists are locked by another install; waiting"
    sleep 10
done
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${lock_wait[@]}" install -y -qq --no-install-recommends "${missing[@]}"
