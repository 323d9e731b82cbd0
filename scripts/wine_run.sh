#!/bin/sh
# Runs a Windows program of the Windows build under Wine: wine_run.sh PREFIX
# PROGRAM ARGS..., with the Wine prefix PREFIX (inside the build folder).
# A Wine process may look names up, and the machine's own resolver must
# not be asked, so this refuses to start Wine outside a private network
# namespace; scripts/wine_tests.sh makes one. CTest and the integration
# drivers start every Wine process through here.
prefix=$1
shift
# A network namespace of our own has the loopback interface only.
interfaces=$(awk 'NR > 2 { sub(":.*", "", $1); print $1 }' /proc/net/dev 2>/dev/null)
if [ "$interfaces" != "lo" ]; then
    echo "wine_run.sh: not inside a private network namespace; run the tests with scripts/wine_tests.sh" >&2
    exit 125
fi
# The prefix exists (wine_tests.sh made it) and Wine takes its kind,
# 32-bit or 64-bit, from there.
unset WINEARCH
WINEPREFIX=$prefix WINEDEBUG=-all exec wine "$@"
