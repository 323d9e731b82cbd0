#!/usr/bin/env bash
# Sets up what is missing, then builds and runs every test twice: in a plain
# build (build/) and in a build with AddressSanitizer and UndefinedBehavior-
# Sanitizer (build-asan/); then cross-builds the Windows files (build-win32/
# and build-win64/) and runs their tests under Wine. Last, a clang build (build-fuzz/) shows
# that clang compiles the tree cleanly and gives each fuzz target a short
# smoke run. Extra arguments go to ctest (e.g. -L unit).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

bash scripts/setup.sh
if [[ -f tests/browser/package-lock.json && ! -d tests/browser/node_modules ]]; then
    (cd tests/browser && npm ci --no-audit --no-fund)
fi

jobs=$(nproc)
status=0
# The slow end-to-end Wine tests, run on the 32-bit tree only.
windows_end_to_end='^(statwell_cgi_wine|statwell_ipv6_wine|dirbind_slapd_wine|dirbind_tls_search|browser_login_wine)$'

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

# The Windows files, 32-bit and 64-bit, cross-built and tested under Wine;
# their integration tests talk to the plain build's sample_proxy. The 32-bit
# tree runs every test; the 64-bit tree every test but the slow end-to-end
# ones of statwell.exe and dirbind.dll, which run the same code on both.
for bits in 32 64; do
    echo "== windows build in build-win$bits"
    cmake -S . -B "build-win$bits" -DCMAKE_TOOLCHAIN_FILE="cmake/mingw$bits.cmake" \
        -DSTATWELL_LINUX_BUILD="$top/build" >/dev/null
    cmake --build "build-win$bits" -j "$jobs"
done
echo "== windows tests under Wine, 32-bit"
bash scripts/wine_tests.sh build-win32 "$@" || status=1
echo "== windows tests under Wine, 64-bit"
bash scripts/wine_tests.sh build-win64 -E "$windows_end_to_end" "$@" || status=1

echo "== clang build with the fuzz targets in build-fuzz"
cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSTATWELL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
echo "== fuzz smoke runs"
(cd build-fuzz && ctest --output-on-failure -j "$jobs" -L fuzz "$@") || status=1
exit $status
