#!/usr/bin/env bash
# Makes the Windows packages: cross-builds the 32-bit (build-win32/) and
# the 64-bit (build-win64/) trees, each of which makes its zip and MSI, and
# gathers the four into dist/:
#   statwell-VERSION-win32.zip  statwell-VERSION-win32.msi
#   statwell-VERSION-win64.zip  statwell-VERSION-win64.msi
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
jobs=$(nproc)
mkdir -p dist
for bits in 32 64; do
    dir=build-win$bits
    cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw$bits.cmake" >/dev/null
    cmake --build "$dir" -j "$jobs" --target windows_packages
    cp "$dir"/dist/statwell-*-win"$bits".zip "$dir"/dist/statwell-*-win"$bits".msi dist/
done
ls -l dist/
