#!/usr/bin/env bash
# run.sh BUILD_DIR [--smoke] [--modules null,softhsm2]
# Runs the benchmark's two drivers -- cbench (direct C calls) and BenchDriver
# (the same operations through the library's Java classes) -- against the
# project's null module and a fresh SoftHSM2 token, and prints one table:
# ns/op of each, kryvel / C, and throughput at 1 and 8 threads with the
# scaling factor. --smoke runs each operation a few times and prints the
# table without meaningful figures, with the JVM's JNI checks on (the test
# that keeps the drivers alive).
# Environment: JAVA (default: java on PATH), BENCH_PRELOAD (libraries the
# Java driver's process preloads, for an instrumented build), SOFTHSM.
set -euo pipefail
build=$(cd "$1" && pwd); shift
smoke=(); check=(); modules=null,softhsm2
while [ $# -gt 0 ]; do
    case $1 in
    --smoke) smoke=(--smoke); check=(-Xcheck:jni) ;;
    --modules) modules=$2; shift ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
done
here=$(cd "$(dirname "$0")" && pwd)
java=${JAVA:-java}
softhsm=${SOFTHSM:-/usr/lib/softhsm/libsofthsm2.so}
work=$(mktemp -d "${TMPDIR:-/tmp}/kryvel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

run_module() {
    local name=$1 path=$2; shift 2
    "$build/bench/cbench" "$path" "$name" "${smoke[@]}"
    env ${BENCH_PRELOAD:+LD_PRELOAD=$BENCH_PRELOAD} "$java" "${check[@]}" -Xms512m -Xmx512m \
        -Dkryvel.library.path="$build/libkryvel.so" \
        -cp "$build/kryvel.jar:$build/bench/kryvel_bench.jar" com.zemtra.pkcs11.bench.BenchDriver \
        "$path" "$name" "${smoke[@]}" "$@"
}

for m in ${modules//,/ }; do
    case $m in
    null) run_module null "$build/bench/libkryvelnull.so" --floor "$build/bench/libkryvelfloor.so" ;;
    softhsm2)
        "$here/../scripts/softhsm-token.sh" "$work/token" "kryvel bench" --fresh
        BENCH_PIN=$(sed -n 's/^user-pin=//p' "$work/token/pins") SOFTHSM2_CONF=$work/token/softhsm2.conf \
            run_module softhsm2 "$softhsm" ;;
    *) echo "run.sh: unknown module $m" >&2; exit 2 ;;
    esac
done > "$work/results.txt"

awk -f "$here/report.awk" "$work/results.txt"
