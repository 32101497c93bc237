#!/usr/bin/env bash
# tpm2-token.sh DIR LABEL COMMAND...
# Runs COMMAND beside a fresh tpm2-pkcs11 token labelled LABEL on a software TPM.
# In a private network namespace swtpm listens on its own loopback, tpm2-abrmd
# serves it on a D-Bus session bus of its own, and tpm2_ptool makes the store
# under DIR with the token and an AES key labelled "aes"; all three are stopped
# when COMMAND ends, however it ends. COMMAND gets TPM2_PKCS11_STORE,
# TPM2_PKCS11_TCTI and DBUS_SESSION_BUS_ADDRESS; DIR/pins holds the SO and user
# PINs, drawn at random. Exits with COMMAND's status, or 77 (a skip) where the
# machine gives no network namespace.
set -euo pipefail
if [ -z "${KRYVEL_TPM_NAMESPACE:-}" ]; then
    if ! why=$(unshare -n true 2>&1); then
        echo "SKIP: the software TPM needs a private network namespace, which this machine refuses: $why"
        exit 77
    fi
    KRYVEL_TPM_NAMESPACE=1 exec unshare -n "$0" "$@"
fi

dir=$1; label=$2; shift 2
rm -rf "$dir"
mkdir -p "$dir"/tpm "$dir"/store
dir=$(cd "$dir" && pwd)
ip link set lo up

# The daemons and tools run without the instrumented runtime a sanitizer pass preloads into COMMAND.
preload=${LD_PRELOAD:-}
unset LD_PRELOAD
pids=()
command=
stop() {
    local p
    if [ -n "$command" ]; then kill "$command" 2>/dev/null || true; wait "$command" 2>/dev/null || true; fi
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}
trap stop EXIT
trap 'exit 143' TERM INT

# wait_for WHAT PID TEST...: TEST until it holds, while PID lives, for 10 s at most
wait_for() {
    local what=$1 pid=$2; shift 2
    for _ in $(seq 100); do
        "$@" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || { echo "$what ended at start:"; cat "$dir/$what.log" 2>/dev/null; exit 1; }
        sleep 0.1
    done
    echo "$what did not come up"; cat "$dir/$what.log" 2>/dev/null; exit 1
}

swtpm socket --tpm2 --tpmstate dir="$dir/tpm" --flags not-need-init,startup-clear \
    --server type=tcp,port=2321,bindaddr=127.0.0.1 --ctrl type=tcp,port=2322,bindaddr=127.0.0.1 \
    --log file="$dir/swtpm.log" >/dev/null 2>&1 &
pids+=($!)
wait_for swtpm "${pids[-1]}" bash -c 'exec 3<>/dev/tcp/127.0.0.1/2322'

# not forked away, so that it stays a child of this shell, stopped with it
dbus-daemon --session --nofork --address="unix:path=$dir/bus" --print-address=3 3>"$dir/bus.address" \
    >"$dir/dbus-daemon.log" 2>&1 &
pids+=($!)
wait_for dbus-daemon "${pids[-1]}" test -s "$dir/bus.address"
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$dir/bus.address")
export DBUS_SESSION_BUS_ADDRESS

root=()
[ "$(id -u)" -eq 0 ] && root=(--allow-root)
tpm2-abrmd --session "${root[@]}" --tcti=swtpm:host=127.0.0.1,port=2321 >"$dir/tpm2-abrmd.log" 2>&1 &
pids+=($!)
wait_for tpm2-abrmd "${pids[-1]}" sh -c 'dbus-send --session --print-reply --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:com.intel.tss2.Tabrmd | grep -q "boolean true"'

export TPM2_PKCS11_STORE="$dir/store"
export TPM2_PKCS11_TCTI=tabrmd:bus_type=session
export TPM2TOOLS_TCTI=$TPM2_PKCS11_TCTI
pin() { od -An -N8 -tu8 /dev/urandom | tr -d ' \n' | cut -c1-8; }
so_pin=$(pin)
user_pin=$(pin)
tpm2_ptool init >/dev/null
tpm2_ptool addtoken --pid=1 --sopin="$so_pin" --userpin="$user_pin" --label="$label" >/dev/null
tpm2_ptool addkey --label="$label" --userpin="$user_pin" --algorithm=aes256 --key-label=aes >/dev/null
(umask 077; printf 'so-pin=%s\nuser-pin=%s\n' "$so_pin" "$user_pin" > "$dir/pins")

# In the background, so that a TERM (a timeout) reaches the traps at once and stops COMMAND too.
LD_PRELOAD=$preload "$@" &
command=$!
status=0
wait "$command" || status=$?
command=
exit $status
