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
if [ -e /usr/lib/x86_64-linux-gnu/libsoftokn3.so ]; then
    grep -q '^JDK decrypt  matches$' <<<"$out" || { echo "FAIL: NSS's ChaCha20-Poly1305 is not what the JDK decrypts"; exit 1; }
fi
# where the token is, and how to come back to it; never a PIN itself
tokens=$(sed -n 's/^directories\.tokendir = //p' "$SOFTHSM2_CONF")
grep -qxF "Token directory: $tokens" <<<"$out" || { echo "FAIL: the token's directory is not shown"; exit 1; }
grep -qxF "  reuse it with: export SOFTHSM2_CONF=$SOFTHSM2_CONF" <<<"$out" || { echo "FAIL: no SOFTHSM2_CONF line"; exit 1; }
grep -qF "  its PINs:      $tokendir/pins " <<<"$out" || { echo "FAIL: the PINs' file is not named"; exit 1; }
for which in user-pin so-pin; do
    pin=$(sed -n "s/^$which=//p" "$tokendir/pins")
    if grep -qF -- "$pin" <<<"$out"; then echo "FAIL: the $which is shown"; exit 1; fi
done
echo "ok   the tour and its JCA section"
