#!/usr/bin/env bash
# demo.sh [--module PATH]: run the demo against a SoftHSM2 token under build/
# (made once), or against another module.
set -euo pipefail
cd "$(dirname "$0")/.."
tokendir=build/demo-token
scripts/softhsm-token.sh "$tokendir" "kryvel demo"
export SOFTHSM2_CONF="$PWD/$tokendir/softhsm2.conf"
exec java -Dkryvel.library.path="$PWD/build/libkryvel.so" -Dkryvel.demo.pins="$PWD/$tokendir/pins" \
    -cp build/kryvel.jar com.zemtra.pkcs11.demo.Demo "$@"
