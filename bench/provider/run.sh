#!/usr/bin/env bash
# run.sh BUILD_DIR [--quick]
# The same JCA calls through kryvel's provider and through the JDK's own
# PKCS#11 provider, on one SoftHSM2 token, in one JVM (kryvel's configured
# first); medians of interleaved runs, printed as one table with the ratio.
# The token with 1,000 key pairs and certificates is built once and kept
# under BUILD_DIR/bench-provider (delete it to build it anew); the other
# token is made fresh for every run. --quick: fewer and shorter runs.
set -euo pipefail
build=$(cd "$1" && pwd); shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
java=${JAVA:-java}
cache=$build/bench-provider
mkdir -p "$cache"
# one token directory holds both tokens: the 1,000-entry one (kept) and the
# operations' one (made anew), so both providers see both.
if [ ! -f "$cache/token/pins" ]; then
    "$root/scripts/softhsm-token.sh" "$cache/token" "bench 1000" --fresh
fi
export SOFTHSM2_CONF=$cache/token/softhsm2.conf
pin=$(sed -n 's/^user-pin=//p' "$cache/token/pins")
so=$(sed -n 's/^so-pin=//p' "$cache/token/pins")
# the operations' token: re-initialised every run, with the same PINs
softhsm2-util --delete-token --token "bench ops" >/dev/null 2>&1 || true
softhsm2-util --init-token --free --label "bench ops" --so-pin "$so" --pin "$pin" >/dev/null
classes=$build/bench-provider/classes
mkdir -p "$classes"
javac -d "$classes" -cp "$build/kryvel.jar" "$here/ProviderBench.java"
exec "$java" -Xms1g -Xmx1g -Dkryvel.library.path="$build/libkryvel.so" \
    -Dbench.pins="$cache/token/pins" -Dbench.stamp="$cache/token/.entries-1000" \
    -cp "$build/kryvel.jar:$classes" ProviderBench "$@"
