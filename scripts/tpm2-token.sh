#!/usr/bin/env bash
# tpm2-token.sh DIR LABEL COMMAND...
# Runs COMMAND beside a fresh tpm2-pkcs11 token labelled LABEL on a software TPM.
# In a private network namespace swtpm listens on its own loopback, tpm2-abrmd
# serves it on a D-Bus session bus of its own, and tpm2_ptool makes the store
# under DIR with the token and an AES key labelled "aes"; all three daemons are
# stopped when COMMAND ends, however it ends. COMMAND gets TPM2_PKCS11_STORE,
# TPM2_PKCS11_TCTI and DBUS_SESSION_BUS_ADDRESS; DIR/pins holds the SO and user
# PINs, drawn at random. Exits with COMMAND's status, or 77 (a skip) where the
# machine gives no network namespace.
set -euo pipefail
. "$(dirname "$0")/beside-daemons.sh"
in_namespace -n "the software TPM needs a private network namespace" "$0" "$@"

label=$2
begin "$1"
shift 2
mkdir -p "$dir"/tpm "$dir"/store
ip link set lo up

start swtpm swtpm socket --tpm2 --tpmstate dir="$dir/tpm" --flags not-need-init,startup-clear \
    --server type=tcp,port=2321,bindaddr=127.0.0.1 --ctrl type=tcp,port=2322,bindaddr=127.0.0.1
wait_for swtpm bash -c 'exec 3<>/dev/tcp/127.0.0.1/2322'

# not forked away, so that it stays a child of this shell, stopped with it
start dbus-daemon dbus-daemon --session --nofork --address="unix:path=$dir/bus" --print-address=3 \
    3>"$dir/bus.address"
wait_for dbus-daemon test -s "$dir/bus.address"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus.address")
export DBUS_SESSION_BUS_ADDRESS

root=()
[ "$(id -u)" -eq 0 ] && root=(--allow-root)
start tpm2-abrmd tpm2-abrmd --session "${root[@]}" --tcti=swtpm:host=127.0.0.1,port=2321
wait_for tpm2-abrmd sh -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:com.intel.tss2.Tabrmd | grep -q "boolean true"'

export TPM2_PKCS11_STORE="$dir/store"
export TPM2_PKCS11_TCTI=tabrmd:bus_type=session
export TPM2TOOLS_TCTI=$TPM2_PKCS11_TCTI
so_pin=$(pin)
user_pin=$(pin)
tpm2_ptool init >/dev/null
tpm2_ptool addtoken --pid=1 --sopin="$so_pin" --userpin="$user_pin" --label="$label" >/dev/null
tpm2_ptool addkey --label="$label" --userpin="$user_pin" --algorithm=aes256 --key-label=aes >/dev/null
save_pins "$so_pin" "$user_pin"

run_beside "$@"
