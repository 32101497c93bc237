#!/usr/bin/env bash
# opencryptoki-token.sh DIR LABEL COMMAND...
# Runs COMMAND beside a fresh opencryptoki soft token labelled LABEL. In a private
# mount namespace a scratch configuration (the soft token alone), token store,
# lock directory and shared memory under DIR are bound over the system's, so no
# token of the machine is read or written; pkcsslotd is started here and stopped
# when COMMAND ends, however it ends. DIR/pins holds the SO and user PINs, drawn
# at random. Exits with COMMAND's status, or 77 (a skip) where the machine gives
# no mount namespace.
set -euo pipefail
if [ -z "${KRYVEL_OCK_NAMESPACE:-}" ]; then
    if ! why=$(unshare -m --propagation private true 2>&1); then
        echo "SKIP: opencryptoki needs a private mount namespace, which this machine refuses: $why"
        exit 77
    fi
    KRYVEL_OCK_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi

dir=$1; label=$2; shift 2
rm -rf "$dir"
mkdir -p "$dir"/etc "$dir"/store/swtok/TOK_OBJ "$dir"/lock "$dir"/run
dir=$(cd "$dir" && pwd)
printf 'version opencryptoki-3.1\n\nslot 0\n{\nstdll = libpkcs11_sw.so\n}\n' > "$dir/etc/opencryptoki.conf"
mkdir -p /run/opencryptoki /run/lock/opencryptoki
mount --bind "$dir/etc" /etc/opencryptoki
mount --bind "$dir/store" /var/lib/opencryptoki
mount --bind "$dir/lock" /run/lock/opencryptoki
mount --bind "$dir/run" /run/opencryptoki
mount -t tmpfs -o mode=1777 tmpfs /dev/shm

# The daemons and tools run without the instrumented runtime a sanitizer pass preloads into COMMAND.
preload=${LD_PRELOAD:-}
unset LD_PRELOAD
slotd=
command=
stop() {
    if [ -n "$command" ]; then kill "$command" 2>/dev/null || true; wait "$command" 2>/dev/null || true; fi
    if [ -n "$slotd" ]; then kill "$slotd" 2>/dev/null || true; wait "$slotd" 2>/dev/null || true; fi
}
trap stop EXIT
trap 'exit 143' TERM INT

pkcsslotd -f -l "$dir/pkcsslotd.log" >/dev/null 2>&1 &
slotd=$!
for _ in $(seq 100); do
    [ -S /run/opencryptoki/pkcsslotd.socket ] && break
    kill -0 "$slotd" 2>/dev/null || { echo "pkcsslotd ended at start:"; cat "$dir/pkcsslotd.log"; exit 1; }
    sleep 0.1
done

pin() { od -An -N8 -tu8 /dev/urandom | tr -d ' \n' | cut -c1-8; }
so_pin=$(pin)
user_pin=$(pin)
# A new soft token's SO PIN is 87654321; the user PIN is set, then changed once so none is left to change.
printf '%s\n' "$label" | pkcsconf -I -c 0 -S 87654321 >/dev/null
pkcsconf -P -c 0 -S 87654321 -n "$so_pin" >/dev/null
pkcsconf -u -c 0 -S "$so_pin" -n "$user_pin" >/dev/null
first_pin=$user_pin
user_pin=$(pin)
pkcsconf -p -c 0 -U "$first_pin" -n "$user_pin" >/dev/null
(umask 077; printf 'so-pin=%s\nuser-pin=%s\n' "$so_pin" "$user_pin" > "$dir/pins")

# In the background, so that a TERM (a timeout) reaches the traps at once and stops COMMAND too.
LD_PRELOAD=$preload "$@" &
command=$!
status=0
wait "$command" || status=$?
command=
exit $status
