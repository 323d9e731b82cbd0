#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: in a plain
# build (build/) and in a build with AddressSanitizer and UndefinedBehavior-
# Sanitizer (build-asan/); then cross-builds the Windows files (build-win32/)
# and runs their tests under Wine. Extra arguments go to ctest (e.g. -L unit).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
if [[ -f tests/browser/package-lock.json && ! -d tests/browser/node_modules ]]; then
    (cd tests/browser && npm ci --no-audit --no-fund)
fi

jobs=$(nproc)
status=0
for variant in plain asan; do
    dir=build
    flags=()
    if [[ $variant == asan ]]; then
        dir=build-asan
        flags=(-DSTATWELL_SANITIZE=ON)
    fi
    echo "== $variant build in $dir"
    cmake -S . -B "$dir" "${flags[@]}" >/dev/null
    cmake --build "$dir" -j "$jobs"
    echo "== $variant tests"
    (cd "$dir" && ctest --output-on-failure -j "$jobs" "$@") || status=1
done

# The 32-bit Windows files, cross-built and tested under Wine; their
# integration tests talk to the plain build's sample_proxy.
echo "== windows build in build-win32"
cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw32.cmake -DSTATWELL_LINUX_BUILD="$top/build" >/dev/null
cmake --build build-win32 -j "$jobs"
echo "== windows tests under Wine"
bash scripts/wine_tests.sh build-win32 "$@" || status=1
exit $status
