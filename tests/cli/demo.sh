#!/usr/bin/env bash
# demo.sh JAR TOKENDIR LIBRARY: the demonstration's tour on a token of its own,
# through to its JCA section, whose signature the JDK must verify.
set -uo pipefail
jar=$1; tokendir=$2; library=$3
export SOFTHSM2_CONF="$tokendir/softhsm2.conf"
KRYVEL_PIN=$(sed -n 's/^user-pin=//p' "$tokendir/pins")
export KRYVEL_PIN
out=$(java -Xcheck:jni -Dkryvel.library.path="$library" -jar "$jar" tour 2>&1)
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "FAIL: the tour exited with $status"; exit 1; }
grep -q '^== JCA: a signature with a token key, checked by the JDK$' <<<"$out" || { echo "FAIL: no JCA section"; exit 1; }
grep -q '^JDK verify   valid$' <<<"$out" || { echo "FAIL: the JDK did not verify the signature"; exit 1; }
echo "ok   the tour and its JCA section"
