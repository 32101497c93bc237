#!/usr/bin/env bash
# demo.sh [--module PATH]: the inspector's tour against a SoftHSM2 token
# under build/ (made once), or against another module. The demo token's
# user PIN goes to the inspector through KRYVEL_PIN, never on a command line.
set -euo pipefail
cd "$(dirname "$0")/.."
tokendir=build/demo-token
scripts/softhsm-token.sh "$tokendir" "kryvel demo"
export SOFTHSM2_CONF="$PWD/$tokendir/softhsm2.conf"
KRYVEL_PIN=$(sed -n 's/^user-pin=//p' "$tokendir/pins")
export KRYVEL_PIN
exec java -jar build/kryvel.jar "$@" tour
