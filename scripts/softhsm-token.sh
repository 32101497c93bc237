#!/usr/bin/env bash
# softhsm-token.sh DIR LABEL [--fresh]
# Make a private SoftHSM2 token directory under DIR (once; --fresh makes it
# anew): DIR/softhsm2.conf for SOFTHSM2_CONF, and DIR/pins with the token's
# SO and user PINs. The PINs are drawn at random when the token is made and
# kept only in that file (mode 600), so no PIN is written into the code.
set -euo pipefail
dir=$1; label=$2; fresh=${3:-}
if [ "$fresh" = "--fresh" ]; then rm -rf "$dir"; fi
if [ -f "$dir/pins" ] && [ -f "$dir/softhsm2.conf" ]; then exit 0; fi

rm -rf "$dir"
mkdir -p "$dir/tokens"
dir=$(cd "$dir" && pwd)
cat > "$dir/softhsm2.conf" <<CONF
directories.tokendir = $dir/tokens
objectstore.backend = file
log.level = ERROR
CONF

pin() { od -An -N8 -tu8 /dev/urandom | tr -d ' \n' | cut -c1-8; }
so_pin=$(pin)
user_pin=$(pin)
export SOFTHSM2_CONF="$dir/softhsm2.conf"
softhsm2-util --init-token --free --label "$label" --so-pin "$so_pin" --pin "$user_pin" >/dev/null
umask 077
printf 'so-pin=%s\nuser-pin=%s\n' "$so_pin" "$user_pin" > "$dir/pins.tmp"
mv "$dir/pins.tmp" "$dir/pins"
