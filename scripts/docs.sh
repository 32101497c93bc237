#!/usr/bin/env bash
# docs.sh OUTDIR: the Javadoc of the public API (com.zemtra.pkcs11,
# com.zemtra.pkcs11.nat, com.zemtra.pkcs11.provider; java/overview.html the
# first page) into OUTDIR, failing on any warning. Every public class and
# member needs its comment, except the constants of the constants classes,
# which need a class comment only.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
constants='CKA|CKC|CKD|CKF|CKG|CKH|CKK|CKM|CKO|CKP|CKR|CKS|CKU|CKZ|PKCS11Constants'
mapfile -t members < <(printf '%s\n' java/com/zemtra/pkcs11/*.java java/com/zemtra/pkcs11/nat/*.java \
    java/com/zemtra/pkcs11/provider/KryvelProvider.java |
    grep -Ev "/($constants)\.java$")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Everything but the constants, with every check.
javadoc -quiet -Xdoclint:all -Xwerror -encoding UTF-8 -d "$scratch" -sourcepath java "${members[@]}"
# The whole API, the constants classes included, with every check but that of missing comments.
rm -rf "$out"
javadoc -quiet -Xdoclint:all,-missing -Xwerror -encoding UTF-8 -d "$out" -sourcepath java \
    -windowtitle "kryvel $(cat VERSION)" -doctitle "kryvel $(cat VERSION): Java binding to PKCS#11 tokens" \
    -overview java/overview.html \
    com.zemtra.pkcs11 com.zemtra.pkcs11.nat com.zemtra.pkcs11.provider
echo "docs: $out/index.html"
