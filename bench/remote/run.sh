#!/usr/bin/env bash
# run.sh BUILD_DIR [--seconds N]
# RSA 2048 signatures through p11-kit's RPC: 1, 2, 4 and 8 application JVMs
# (one thread each) in the app namespace of scripts/remote-token.sh, all
# through one p11-kit server, and one JVM with 8 threads; beside them the
# same token used locally by one JVM with 8 threads. Prints signatures/s
# per row and the ratio to the local rate. Needs root (network namespaces);
# the arrangement lives under BUILD_DIR/bench-remote and is removed at the end.
set -euo pipefail
build=$(cd "$1" && pwd); shift
seconds=5
while [ $# -gt 0 ]; do
    case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    *) echo "bench remote: unknown argument $1" >&2; exit 2 ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
java=${JAVA:-java}
dir=$build/bench-remote
script=$root/scripts/remote-token.sh
"$script" up "$dir"
trap '"$script" down "$dir"' EXIT
if [ -f "$dir/skip" ]; then echo "bench remote: $(cat "$dir/skip")"; exit 0; fi
classes=$dir/classes
mkdir -p "$classes"
javac -d "$classes" -cp "$build/kryvel.jar" "$here/RemoteBench.java"
client=$(sed -n 's/^KRYVEL_REMOTE_MODULE=//p' "$dir/env")
pins=$dir/token/pins
. "$dir/names"
run() {  # run WHERE THREADS START N: one client, in the background, its output in $dir/out.N
    local where=$1 threads=$2 start=$3 n=$4
    if [ "$where" = local ]; then
        ip netns exec "$NS_HSM" env SOFTHSM2_CONF="$dir/token/softhsm2.conf" "$java" \
            -Dkryvel.library.path="$build/libkryvel.so" -cp "$build/kryvel.jar:$classes" RemoteBench \
            /usr/lib/softhsm/libsofthsm2.so "kryvel remote" "$pins" "$threads" "$seconds" "$start" >"$dir/out.$n" &
    else
        "$script" exec "$dir" -- "$java" -Dkryvel.library.path="$build/libkryvel.so" \
            -cp "$build/kryvel.jar:$classes" RemoteBench "$client" "kryvel remote" "$pins" "$threads" \
            "$seconds" "$start" >"$dir/out.$n" &
    fi
}
# measure WHERE CLIENTS THREADS: the clients' signatures per second together, and their failures
measure() {
    local where=$1 clients=$2 threads=$3 i start=$dir/start
    rm -f "$start" "$dir"/out.*
    for ((i = 0; i < clients; i++)); do run "$where" "$threads" "$start" "$i"; done
    sleep 2
    touch "$start"
    wait
    awk -v s="$seconds" '{n += $2; f += $4} END {printf "%.0f %d\n", n / s, f}' "$dir"/out.*
}
"$script" exec "$dir" -- "$java" -Dkryvel.library.path="$build/libkryvel.so" -cp "$build/kryvel.jar:$classes" \
    RemoteBench "$client" "kryvel remote" "$pins" make
read -r local_rate local_failed < <(measure local 1 8)
printf '%-34s %12s %10s %9s\n' "clients" "signatures/s" "x local" "failures"
printf '%-34s %12s %10s %9s\n' "local: 1 JVM, 8 threads" "$local_rate" "1.00" "$local_failed"
for row in "1 1" "2 1" "4 1" "8 1" "1 8"; do
    set -- $row
    read -r rate failed < <(measure remote "$1" "$2")
    printf '%-34s %12s %10.2f %9s\n' "remote: $1 JVM(s), $2 thread(s) each" "$rate" \
        "$(awk -v a="$rate" -v b="$local_rate" 'BEGIN {print (b > 0 ? a / b : 0)}')" "$failed"
done
