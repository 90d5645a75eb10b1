#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs the fuzz targets long: each for RUNS inputs (10 million unless given),
# one after the other, at low priority, with the same corpora and options as
# its bounded run under `ctest -L fuzz`. Needs a built fuzz tree:
#
#   CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERLOX_FUZZ=ON
#   cmake --build build-fuzz -j"$(nproc)" --target fuzzers
#   scripts/fuzz-long.sh [RUNS [TARGET...]]
#
# With TARGET names (e.g. merlox_driver_fuzz) only those run; FUZZ_MAX_SECONDS
# stops each target after that many seconds if its runs are not done. Logs and any
# crashing input go to build-fuzz/fuzz-long/; new inputs to each target's
# corpus folder in the build tree. Prints one line per target: runs, seconds,
# runs per second of the wall clock and of processor time, new inputs, and
# whether it ended clean. Exits non-zero when a target found a fault.
set -euo pipefail
cd "$(dirname "$0")/.."
TIMEFORMAT='%R %U %S'

runs=${1:-10000000}
[ $# -gt 0 ] && shift
build=${FUZZ_BUILD:-build-fuzz}
logs="$build/fuzz-long"

commands=$(ctest --test-dir "$build" -L fuzz -N -V 2>/dev/null | sed -n 's/^[0-9]*: Test command: //p' || true)
if [ -z "$commands" ]; then
    echo "fuzz-long: no fuzz targets in $build; build them first (see the top of $0)" >&2
    exit 2
fi
mkdir -p "$logs"

failed=0
while read -r line; do
    eval "command=($line)"
    program=${command[0]}
    name=$(basename "$program")
    if [ $# -gt 0 ] && [[ " $* " != *" $name "* ]]; then
        continue
    fi
    # The bounded run's own options and corpora, with the time limit swapped
    # for a number of runs.
    args=()
    for arg in "${command[@]:1}"; do
        [[ $arg == -max_total_time=* ]] || args+=("$arg")
    done
    [ -n "${FUZZ_MAX_SECONDS:-}" ] && args=(-max_total_time="$FUZZ_MAX_SECONDS" "${args[@]}")
    if timing=$( { time nice -n 10 "$program" -runs="$runs" -print_final_stats=1 -artifact_prefix="$logs/$name-" \
        "${args[@]}" </dev/null >"$logs/$name.log" 2>&1; } 2>&1); then
        result=clean
    else
        result="FAULT (see $logs/$name.log)"
        failed=1
    fi
    done_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")
    new_units=$(sed -n 's/^stat::new_units_added: *//p' "$logs/$name.log")
    # Per second of the wall clock, and per second of processor time, which
    # other load on the machine does not dilute.
    read -r real user sys <<<"$timing"
    awk -v n="$name" -v r="${done_runs:-0}" -v real="$real" -v cpu="$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')" \
        -v u="${new_units:-?}" -v res="$result" \
        'BEGIN { printf "%-22s %10d runs %8.1f s %8.0f runs/s %8.0f runs/cpu-s %6s new inputs  %s\n",
                 n, r, real, r / (real > 0 ? real : 1), r / (cpu > 0 ? cpu : 1), u, res }'
done <<<"$commands"
exit "$failed"
