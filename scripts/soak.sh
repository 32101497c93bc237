#!/usr/bin/env bash
# soak.sh BUILD THREADS SECONDS [JCA_THREADS [FAKE_THREADS]]
# Runs the soak test of the build tree BUILD (plain or sanitizer build): a
# fresh SoftHSM2 token, four copies of the fake module (the build without
# its call log, which would grow with every call), then the soak with
# THREADS threads for SECONDS, the JVM's heap fixed (-Xms = -Xmx, touched up
# front) so that resident memory measures the library. Fails on the soak's
# own verdict, a crash, a JNI warning or a sanitizer report. Then, with
# JCA_THREADS (none by default), the provider's soak on the same token for
# SECONDS, failing the same ways; and with FAKE_THREADS (none by default)
# the provider's soak on the fake module with sessions closed under it (the
# native test ProviderOnFake.SoakWithSessionsClosedUnderTheProvider, which
# every test pass runs short) for SECONDS.
set -euo pipefail
build=$(cd "$1" && pwd); threads=$2; seconds=$3; jca_threads=${4:-0}; fake_threads=${5:-0}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$build/soak
mkdir -p "$work"
"$root/scripts/softhsm-token.sh" "$work/token" "kryvel soak" --fresh
fakes=()
for name in a b c d; do
    cp "$build/tests/fake/libfakep11nolog.so" "$work/libsoakfake$name.so"
    fakes+=("$work/libsoakfake$name.so")
done
env=(SOFTHSM2_CONF="$work/token/softhsm2.conf")
if grep -q '^KRYVEL_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    # The sanitizer's quarantine keeps freed blocks until it is full (256 MiB
    # by default, and 1 MiB a thread): growth of the sanitizer, not of the
    # library. A small one fills within the first seconds.
    env+=(ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=4:thread_local_quarantine_size_kb=16
          LD_PRELOAD="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libubsan.so)")
fi
log=$work/soak.log
rc=0
env "${env[@]}" java -Xms768m -Xmx768m -XX:+AlwaysPreTouch -Xcheck:jni \
    -Dkryvel.library.path="$build/libkryvel.so" \
    -cp "$build/kryvel.jar:$build/tests/soak/kryvel_soak.jar" com.zemtra.pkcs11.soak.Soak \
    --threads "$threads" --seconds "$seconds" --token "$work/token" \
    --module /usr/lib/softhsm/libsofthsm2.so --fakes "$(IFS=:; echo "${fakes[*]}")" >"$log" 2>&1 || rc=$?
cat "$log"
check() {
    if grep -qE 'WARNING|Warning: |FATAL ERROR|ERROR: AddressSanitizer|runtime error:' "$log"; then
        echo "soak: FAILED (a JNI warning or a sanitizer report above)"
        exit 1
    fi
    [ $rc -eq 0 ] || { echo "soak: FAILED (exit $rc)"; exit 1; }
}
check
[ "$jca_threads" -gt 0 ] || exit 0
log=$work/jca-soak.log
rc=0
env "${env[@]}" java -Xmx768m -Xcheck:jni \
    -Dkryvel.library.path="$build/libkryvel.so" \
    -cp "$build/kryvel.jar:$build/tests/soak/kryvel_soak.jar" com.zemtra.pkcs11.provider.JcaSoak \
    --threads "$jca_threads" --seconds "$seconds" --token "$work/token" \
    --module /usr/lib/softhsm/libsofthsm2.so >"$log" 2>&1 || rc=$?
cat "$log"
check
[ "$fake_threads" -gt 0 ] || exit 0
log=$work/fake-soak.log
rc=0
env ASAN_OPTIONS=detect_leaks=0 LD_LIBRARY_PATH="$build/tests/searchpath" \
    KRYVEL_FAKE_SOAK_THREADS="$fake_threads" KRYVEL_FAKE_SOAK_SECONDS="$seconds" \
    "$build/tests/native_tests" --gtest_filter=ProviderOnFake.SoakWithSessionsClosedUnderTheProvider \
    >"$log" 2>&1 || rc=$?
cat "$log"
check
