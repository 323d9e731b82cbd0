#!/usr/bin/env bash
# Runs every libFuzzer target of fuzz/ for MINUTES minutes (default 10), all
# at once, each in its own process, then prints per target the inputs run,
# the coverage reached and whether it found anything.
#
#     scripts/fuzz.sh [MINUTES] [TARGET...]
#
# Builds the clang build in build-fuzz/ first. Each target's corpus grows in
# build-fuzz/fuzz/corpus/NAME (seeded from fuzz/corpus/NAME); inputs that
# break a target land in build-fuzz/fuzz/findings/ and its log in
# build-fuzz/fuzz/logs/NAME.log. Exit status 1 when any target found
# something.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

minutes=${1:-10}
shift || true
[[ $minutes =~ ^[1-9][0-9]*$ ]] || { echo "usage: scripts/fuzz.sh [MINUTES] [TARGET...]" >&2; exit 2; }
targets=("$@")
if ((${#targets[@]} == 0)); then
    for dict in fuzz/*.dict; do
        name=${dict##*/}
        targets+=("${name%.dict}")
    done
fi

build=build-fuzz
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DSTATWELL_FUZZ=ON >/dev/null
cmake --build "$build" -j 4 --target "${targets[@]/%/_fuzz}"

work=$build/fuzz
mkdir -p "$work/findings" "$work/logs"
pids=()
# Stops the targets of this run only, by their process ids.
stop_targets() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_targets INT TERM

for name in "${targets[@]}"; do
    mkdir -p "$work/corpus/$name"
    "$build/bin/${name}_fuzz" -max_total_time=$((minutes * 60)) -timeout=10 -print_final_stats=1 \
        -dict="fuzz/$name.dict" -artifact_prefix="$work/findings/$name-" \
        "$work/corpus/$name" "fuzz/corpus/$name" >"$work/logs/$name.log" 2>&1 &
    pids+=($!)
done
echo "fuzz: ${#targets[@]} targets for $minutes minutes, logs in $work/logs"

status=0
printf '%-15s %12s %10s %8s %8s  %s\n' target runs exec/s cov ft result
for i in "${!targets[@]}"; do
    name=${targets[$i]}
    result=clean
    wait "${pids[$i]}" || { result="FOUND (see $work/logs/$name.log)"; status=1; }
    log=$work/logs/$name.log
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    printf '%-15s %12s %10s %8s %8s  %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $status
