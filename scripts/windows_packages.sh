#!/usr/bin/env bash
# Makes the Windows packages: cross-builds the 32-bit (build-win32/) and
# the 64-bit (build-win64/) trees, each of which makes its zip and MSI, and
# gathers them into dist/:
#   statwell-VERSION-win32.zip  statwell-VERSION-win32.msi
#   statwell-VERSION-win64.zip  statwell-VERSION-win64.msi
#   statwell-VERSION-win32-debug.zip  statwell-VERSION-win64-debug.zip
# (the debug information of the stripped PE files, for a debugger).
#
#   scripts/windows_packages.sh [--sign CERT KEY [--timestamp URL]]
#
# --sign signs every PE file, before it goes into the zip and the MSI, and
# both MSIs with Authenticode (osslsigncode): CERT is the certificate (PEM,
# or DER/SPC with its chain), KEY its private key (PEM or DER). --timestamp
# has each signature time-stamped by that RFC 3161 server, so it stays
# valid after the certificate expires.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
sign=()
signing=0
while [[ $# -gt 0 ]]; do
    case $1 in
        --sign)
            [[ $# -ge 3 ]] || { echo "usage: $0 [--sign CERT KEY [--timestamp URL]]" >&2; exit 2; }
            for file in "$2" "$3"; do
                [[ -r $file ]] || { echo "$0: --sign: cannot read $file" >&2; exit 2; }
            done
            sign+=(--sign "$(realpath "$2")" "$(realpath "$3")")
            signing=1
            shift 3 ;;
        --timestamp)
            [[ $# -ge 2 ]] || { echo "usage: $0 [--sign CERT KEY [--timestamp URL]]" >&2; exit 2; }
            sign+=(--timestamp "$2")
            shift 2 ;;
        *)
            echo "usage: $0 [--sign CERT KEY [--timestamp URL]]" >&2
            exit 2 ;;
    esac
done
if [[ ${#sign[@]} -gt 0 && $signing -eq 0 ]]; then
    echo "$0: --timestamp needs --sign" >&2
    exit 2
fi
jobs=$(nproc)
mkdir -p dist
for bits in 32 64; do
    dir=build-win$bits
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw$bits.cmake" >/dev/null
    cmake --build "$dir" -j "$jobs" --target windows_packages
    made=$dir/dist
    if [[ ${#sign[@]} -gt 0 ]]; then
        # The same packages again, from the same arguments, signed, in a
        # folder of their own (the build's stay unsigned).
        made=$dir/dist-signed
        python3 packaging/windows/make_packages.py "@$dir/windows_packages.args" --out "$made" "${sign[@]}"
    fi
    cp "$made"/statwell-*-win"$bits".zip "$made"/statwell-*-win"$bits".msi \
       "$made"/statwell-*-win"$bits"-debug.zip dist/
done
ls -l dist/
