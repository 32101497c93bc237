#!/usr/bin/env bash
# Scratch CA bundles for the tests of p11-kit's trust module; the system's files are never touched.
#   trust-bundle.sh certs DIR         a CA and a blocklisted CA, each with a server certificate it issued,
#                                     and DIR/bundle.p11-kit: the CA trusted, the other trusted but distrusted
#   trust-bundle.sh mount DIR CMD...  CMD in a private mount namespace where the module's one path, the
#                                     system bundle, is DIR/bundle.p11-kit; exit 77 (skipped) where the
#                                     machine forbids mount namespaces
set -euo pipefail

SYSTEM_BUNDLE=/etc/ssl/certs/ca-certificates.crt

# issue NAME SUBJECT: NAME.pem, a CA, and NAME-server.pem, a server certificate it issued.
issue() {
    local dir=$1 name=$2 subject=$3
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 \
        -keyout "$dir/$name.key" -out "$dir/$name.pem" -subj "/CN=$subject" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
    openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
        -keyout "$dir/$name-server.key" -out "$dir/$name-server.csr" -subj "/CN=localhost" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost\n' \
        > "$dir/$name-server.ext"
    openssl x509 -req -in "$dir/$name-server.csr" -CA "$dir/$name.pem" -CAkey "$dir/$name.key" \
        -CAcreateserial -days 30 -extfile "$dir/$name-server.ext" -out "$dir/$name-server.pem" 2>/dev/null
}

# object PEM ATTRIBUTES...: a certificate object in p11-kit's own format.
object() {
    local pem=$1; shift
    echo "[p11-kit-object-v1]"
    echo "class: certificate"
    echo "certificate-type: x-509"
    printf '%s\n' "$@"
    cat "$pem"
    echo
}

case "${1:-}" in
certs)
    dir=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    issue "$dir" ca "kryvel scratch CA"
    issue "$dir" blocked "kryvel blocklisted CA"
    {
        object "$dir/ca.pem" "trusted: true"
        object "$dir/blocked.pem" "trusted: true" "x-distrusted: true"
    } > "$dir/bundle.p11-kit"
    ;;
mount)
    dir=$2; shift 2
    if ! unshare -m --propagation private true 2>/dev/null; then
        echo "SKIP: this machine forbids private mount namespaces (unshare -m), which keep the system's CA bundle untouched"
        exit 77
    fi
    # shellcheck disable=SC2016
    exec unshare -m --propagation private sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' \
        sh "$dir/bundle.p11-kit" "$SYSTEM_BUNDLE" "$@"
    ;;
*)
    sed -n '2,/^[^#]/{/^#/s/^# \{0,1\}//p}' "$0"
    exit 2
    ;;
esac
