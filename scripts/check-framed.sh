#!/usr/bin/env bash
# check-framed.sh [DIR]: fails when a test source under DIR (default
# tests/native/) names an exported function outside `framed<...>` (a call in
# a local frame of its own, as the JVM makes it) or `unframed<...>` (the
# marked exceptions that inspect the native stack after a call).
set -uo pipefail
root=${1:-"$(dirname "$0")/../tests/native"}
found=$(grep -rnP --include='*.cpp' --include='*.h' '(?<!framed<)\bJava_com_zemtra_pkcs11_nat_\w+' "$root")
if [ -n "$found" ]; then
    echo "direct calls of exported functions outside framed<...>:"
    echo "$found"
    exit 1
fi
exit 0
