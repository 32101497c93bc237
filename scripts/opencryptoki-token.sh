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
. "$(dirname "$0")/beside-daemons.sh"
in_namespace "-m --propagation private" "opencryptoki needs a private mount namespace" "$0" "$@"

label=$2
begin "$1"
shift 2
mkdir -p "$dir"/etc "$dir"/store/swtok/TOK_OBJ "$dir"/lock "$dir"/run
printf 'version opencryptoki-3.1\n\nslot 0\n{\nstdll = libpkcs11_sw.so\n}\n' > "$dir/etc/opencryptoki.conf"
mkdir -p /run/opencryptoki /run/lock/opencryptoki
mount --bind "$dir/etc" /etc/opencryptoki
mount --bind "$dir/store" /var/lib/opencryptoki
mount --bind "$dir/lock" /run/lock/opencryptoki
mount --bind "$dir/run" /run/opencryptoki
mount -t tmpfs -o mode=1777 tmpfs /dev/shm

start pkcsslotd pkcsslotd -f -l "$dir/pkcsslotd.log"
# its shared memory up, the module initialises
wait_for pkcsslotd sh -c "pkcsconf -i >/dev/null"

so_pin=$(pin)
first_pin=$(pin)
user_pin=$(pin)
# A new soft token's SO PIN is 87654321; the user PIN is set, then changed once so none is left to change.
printf '%s\n' "$label" | pkcsconf -I -c 0 -S 87654321 >/dev/null
pkcsconf -P -c 0 -S 87654321 -n "$so_pin" >/dev/null
pkcsconf -u -c 0 -S "$so_pin" -n "$first_pin" >/dev/null
pkcsconf -p -c 0 -U "$first_pin" -n "$user_pin" >/dev/null
save_pins "$so_pin" "$user_pin"

run_beside "$@"
