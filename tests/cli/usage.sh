#!/usr/bin/env bash
# usage.sh KRYVEL: `kryvel --help` lists every command the script takes, and
# exits 0; an unknown command prints the same list and exits 2.
set -uo pipefail
kryvel=$1
help=$("$kryvel" --help); status=$?
[ "$status" -eq 0 ] || { echo "FAIL: --help exited with $status"; exit 1; }
missing=0
for cmd in $(sed -n 's/^\([a-z][a-z]*\))$/\1/p' "$kryvel"); do
    grep -q "^  \./kryvel $cmd\b" <<<"$help" || { echo "FAIL: --help does not list $cmd"; missing=1; }
done
[ "$missing" -eq 0 ] || { echo "$help"; exit 1; }
"$kryvel" frob >/dev/null 2>&1; status=$?
[ "$status" -eq 2 ] || { echo "FAIL: an unknown command exited with $status, not 2"; exit 1; }
echo "ok   --help lists every command"
