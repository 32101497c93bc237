#!/usr/bin/env bash
# inspector.sh JAR TOKENDIR LIBRARY VERSION: the jar as a user meets it. Each case
# runs a fresh JVM with only the jar on its class path and checks the exit
# status and what it printed.
set -uo pipefail
jar=$1; tokendir=$2; library=$3; version=$(cat "$4")
export SOFTHSM2_CONF="$tokendir/softhsm2.conf"
user_pin=$(sed -n 's/^user-pin=//p' "$tokendir/pins")
passed=0; failed=0
out=$(mktemp); err=$(mktemp); scratch=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$scratch"' EXIT

# case NAME STATUS STDOUT-PATTERN STDERR-PATTERN -- COMMAND...
# A pattern of "" means: that stream is empty. STDERR must be one line
# when the status is 1 (no stack trace).
check() {
    local name=$1 want=$2 outPattern=$3 errPattern=$4; shift 5
    "$@" >"$out" 2>"$err" </dev/null
    local status=$? problem=""
    [ "$status" -eq "$want" ] || problem="exit status $status, not $want"
    if [ -z "$problem" ] && [ -n "$outPattern" ] && ! grep -Eq -- "$outPattern" "$out"; then problem="stdout lacks /$outPattern/"; fi
    if [ -z "$problem" ] && [ -z "$errPattern" ] && [ -s "$err" ]; then problem="stderr not empty"; fi
    if [ -z "$problem" ] && [ -n "$errPattern" ] && ! grep -Eq -- "$errPattern" "$err"; then problem="stderr lacks /$errPattern/"; fi
    if [ -z "$problem" ] && grep -q 'WARNING in native method' "$out"; then problem="a JNI warning"; fi
    if [ -z "$problem" ] && [ "$want" -eq 1 ] && [ "$(grep -c '' "$err")" -ne 1 ]; then problem="stderr is not one line"; fi
    if [ -z "$problem" ]; then
        passed=$((passed + 1)); echo "ok   $name"
    else
        failed=$((failed + 1)); echo "FAIL $name: $problem"; sed 's/^/  out: /' "$out" | head -20; sed 's/^/  err: /' "$err" | head -20
    fi
}

java=(java -Xcheck:jni)
# No property and an empty java.library.path: the jar's own copy is loaded.
check "-cp jar alone talks to SoftHSM2" 0 'SoftHSM slot' "" -- \
    "${java[@]}" -Djava.library.path= -cp "$jar" com.zemtra.pkcs11.demo.Inspector slots
check "java -jar slots" 0 'Token "kryvel cli"' "" -- "${java[@]}" -jar "$jar" slots
check "info" 0 'Cryptoki version: 2\.' "" -- "${java[@]}" -jar "$jar" info
check "info shows the interface taken" 0 'Interface: +2\.40 \(C_GetFunctionList\)' "" -- "${java[@]}" -jar "$jar" info
check "mechanisms" 0 'CKM_AES_KEY_GEN \(0x00001080\) +key size 16 to 32' "" -- "${java[@]}" -jar "$jar" mechanisms
check "objects, public" 0 'Objects: ' "" -- "${java[@]}" -jar "$jar" objects
check "objects with the PIN from KRYVEL_PIN" 0 'Objects: [0-9]+$' "" -- \
    env KRYVEL_PIN="$user_pin" "${java[@]}" -jar "$jar" objects --login
check "--help lists the commands" 0 'mechanisms \[--slot ID\]' "" -- "${java[@]}" -jar "$jar" --help
# The property still wins: a library it names is the one loaded, and a path
# that names no file is an error naming the property.
check "the property names the library" 0 'SoftHSM slot' "" -- \
    "${java[@]}" -Dkryvel.library.path="$library" -jar "$jar" slots
check "the property names a directory" 1 "" '^kryvel: .*kryvel\.library\.path=/tmp names a directory' -- \
    "${java[@]}" -Dkryvel.library.path=/tmp -jar "$jar" slots
check "the property names a misspelt file" 1 "" 'kryvel\.library\.path=/nonexistent/libkryvl\.so names no file' -- \
    "${java[@]}" -Dkryvel.library.path=/nonexistent/libkryvl.so -jar "$jar" slots
check "a wrong module path, with the loader's reason" 1 "" '^kryvel: cannot load module /nonexistent/libnone\.so: dlopen\("/nonexistent/libnone\.so"\) failed: /nonexistent/libnone\.so: cannot open shared object file: No such file or directory' -- \
    "${java[@]}" -jar "$jar" --module /nonexistent/libnone.so slots
check "a wrong PIN" 1 "" 'CKR_PIN_INCORRECT \(0x000000A0\)$' -- \
    env KRYVEL_PIN=wrong-pin "${java[@]}" -jar "$jar" objects --login
check "--login without a PIN or a console" 1 "" 'KRYVEL_PIN' -- \
    env -u KRYVEL_PIN "${java[@]}" -jar "$jar" objects --login
check "an unknown command" 2 "" 'unknown command frob' -- "${java[@]}" -jar "$jar" frob
check "a slot that does not exist" 1 "" 'no slot 0x7777' -- "${java[@]}" -jar "$jar" mechanisms --slot 0x7777

# The artefacts beside the jar carry the one version.
manifest() { (cd "$scratch" && jar xf "$jar" META-INF/MANIFEST.MF && cat META-INF/MANIFEST.MF); }
check "the manifest names the version" 0 "^Implementation-Version: $version" "" -- \
    manifest
check "the manifest names the automatic module" 0 '^Automatic-Module-Name: com\.zemtra\.pkcs11' "" -- \
    manifest
check "the pom names group, artifact and version" 0 "<version>$version</version>" "" -- \
    grep -A2 '<groupId>com.zemtra</groupId>' "$(dirname "$jar")/pom.xml"
for kind in "" -sources -javadoc; do
    check "kryvel-$version$kind.jar" 0 "" "" -- test -s "$(dirname "$jar")/kryvel-$version$kind.jar"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
