#!/usr/bin/env bash
# fuzz.sh BUILD TARGET SECONDS
# Runs the fuzz target TARGET (module-answers, java-arguments) of the fuzz
# build BUILD for SECONDS: first over its seed corpus (tests/fuzz/corpus/
# TARGET, only read) and the inputs earlier runs kept (BUILD/fuzz-corpus/
# TARGET), then on new inputs. Prints the executions made; a crash leaves
# its input in BUILD/fuzz-crashes/ and fails.
set -euo pipefail
build=$(cd "$1" && pwd); target=$2; seconds=$3
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$build/tests/fuzz/fuzz_${target//-/_}
[ -x "$bin" ] || { echo "fuzz: no target $target in $build" >&2; exit 2; }
work=$build/fuzz-corpus/$target
crashes=$build/fuzz-crashes/
log=$build/fuzz-$target.log
mkdir -p "$work" "$crashes"

# The JVM's warnings are checked by the target itself; LeakSanitizer would
# report the JVM's own allocations.
export ASAN_OPTIONS=detect_leaks=0
rc=0
nice -n 5 "$bin" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$crashes" "$work" "$root/tests/fuzz/corpus/$target" >"$log" 2>&1 || rc=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
if [ $rc -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz $target: FAILED after ${runs:-?} executions (log $log; the input is in $crashes)"
    exit 1
fi
echo "fuzz $target: ${runs:-0} executions in ${seconds} s, ${rate:-0} executions/s, no fault"
