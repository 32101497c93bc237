#!/usr/bin/env bash
# remote-token.sh COMMAND DIR [ARGS]
# A SoftHSM2 token on "another machine": two network namespaces joined by a
# veth pair. The hsm side runs SoftHSM2 behind `p11-kit server` on a unix
# socket and socat forwarding TCP from the link to it; the app side runs
# socat forwarding DIR/app.sock to the hsm side, and the programs under test
# load p11-kit-client.so with P11_KIT_SERVER_ADDRESS naming that socket. Both
# forwarders set nodelay: without it Nagle's algorithm holds each small call.
# Traffic stays on the pair's own link; nothing is routed anywhere else.
#
#   up DIR [--delay MS]  make it all (anew) under DIR; DIR/env holds what a client needs.
#                        --delay puts the link through a hub and wirefilter adding MS each way.
#                        Where namespaces are not allowed, writes DIR/skip with the reason.
#   down DIR             stop every process started here, remove the namespaces and DIR's state
#   exec DIR -- CMD...   run CMD in the app namespace with DIR/env set (and LD_PRELOAD set to
#                        $KRYVEL_EXEC_PRELOAD, if given); exit 77 with the reason if DIR/skip
#   server-stop DIR      kill p11-kit server with its connection processes (SIGKILL)
#   server-start DIR     start it again on the same socket
#   partition DIR on|off drop (or pass again) every packet on the hsm side of the link
#   sessions DIR         the number of connections open to the server
set -euo pipefail

cmd=${1:?command}; dir=${2:?directory}
shift 2
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

PORT=5757
HSM_ADDR=169.254.77.1
APP_ADDR=169.254.77.2
LABEL="kryvel remote"
SOFTHSM=/usr/lib/softhsm/libsofthsm2.so
# bounded waits: 100 tries of 0.1 s
TRIES=100

client_module() {
    local m
    for m in /usr/lib/*/pkcs11/p11-kit-client.so /usr/lib/pkcs11/p11-kit-client.so; do
        [ -f "$m" ] && { echo "$m"; return; }
    done
    return 1
}

names() {
    # shellcheck disable=SC1091
    . "$dir/names"
}

wait_for() {  # wait_for TEST... : true once the test holds, false after TRIES
    local i
    for ((i = 0; i < TRIES; i++)); do
        if "$@"; then return 0; fi
        sleep 0.1
    done
    return 1
}

# start NAME NS CMD...: CMD in namespace NS as a session of its own, its pid in DIR/NAME.pid
start() {
    local name=$1 ns=$2; shift 2
    ip netns exec "$ns" setsid "$@" </dev/null >"$dir/$name.log" 2>&1 &
    echo $! >"$dir/$name.pid"
}

# stop NAME [SIGNAL]: the process group started as NAME (the process and what it forked)
stop() {
    local f="$dir/$1.pid" pid i
    [ -f "$f" ] || return 0
    pid=$(cat "$f")
    kill "-${2:-TERM}" -- "-$pid" 2>/dev/null || true
    for ((i = 0; i < 30; i++)); do
        # zombies count as gone: reaping them is the init process's business
        ps -o stat= -g "$pid" 2>/dev/null | grep -qv '^Z' || break
        sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || true
    rm -f "$f"
}

server_start() {
    names
    rm -f "$dir/server.sock"
    start server "$NS_HSM" env SOFTHSM2_CONF="$dir/token/softhsm2.conf" \
        p11-kit server -f --provider "$SOFTHSM" -n "$dir/server.sock" "pkcs11:token=${LABEL// /%20}"
    wait_for test -S "$dir/server.sock" || { cat "$dir/server.log" >&2; echo "remote-token: server did not start" >&2; false; }
}

make_link() {
    names
    ip netns add "$NS_HSM"
    ip netns add "$NS_APP"
    ip -n "$NS_HSM" link set lo up
    ip -n "$NS_APP" link set lo up
    if [ -z "${DELAY:-}" ]; then
        ip link add "$IF_HSM" netns "$NS_HSM" type veth peer name "$IF_APP" netns "$NS_APP"
    else
        # hsm -- veth -- [wire: bridge h, tap A, hub + wirefilter, tap B, bridge a] -- veth -- app
        ip netns add "$NS_WIRE"
        ip -n "$NS_WIRE" link set lo up
        ip link add "$IF_HSM" netns "$NS_HSM" type veth peer name wh netns "$NS_WIRE"
        ip link add "$IF_APP" netns "$NS_APP" type veth peer name wa netns "$NS_WIRE"
        ip -n "$NS_WIRE" link add brh type bridge
        ip -n "$NS_WIRE" link add bra type bridge
        ip -n "$NS_WIRE" tuntap add dev tapa mode tap
        ip -n "$NS_WIRE" tuntap add dev tapb mode tap
        ip -n "$NS_WIRE" link set wh master brh
        ip -n "$NS_WIRE" link set tapa master brh
        ip -n "$NS_WIRE" link set wa master bra
        ip -n "$NS_WIRE" link set tapb master bra
        local l
        for l in brh bra wh wa tapa tapb; do ip -n "$NS_WIRE" link set "$l" up; done
        mkdir -p "$dir/hub"
        # both read stdin and end at its end: a pipe that stays open
        start hub "$NS_WIRE" sh -c "sleep infinity | vde_switch --hub --tap tapa --sock '$dir/hub'"
        wait_for test -S "$dir/hub/ctl" || { cat "$dir/hub.log" >&2; false; }
        start wire "$NS_WIRE" sh -c "sleep infinity | wirefilter -v '$dir/hub:tap://tapb' -d $DELAY"
    fi
    ip -n "$NS_HSM" addr add "$HSM_ADDR/24" dev "$IF_HSM"
    ip -n "$NS_APP" addr add "$APP_ADDR/24" dev "$IF_APP"
    ip -n "$NS_HSM" link set "$IF_HSM" up
    ip -n "$NS_APP" link set "$IF_APP" up
    # static neighbours: no ARP to lose in a partition or to delay
    local mh ma
    mh=$(ip -n "$NS_HSM" -o link show "$IF_HSM" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
    ma=$(ip -n "$NS_APP" -o link show "$IF_APP" | sed -n 's/.*link\/ether \([0-9a-f:]*\).*/\1/p')
    ip -n "$NS_HSM" neigh replace "$APP_ADDR" lladdr "$ma" dev "$IF_HSM" nud permanent
    ip -n "$NS_APP" neigh replace "$HSM_ADDR" lladdr "$mh" dev "$IF_APP" nud permanent
}

up() {
    DELAY=
    while [ $# -gt 0 ]; do
        case "$1" in
        --delay) DELAY=$2; shift 2 ;;
        *) echo "remote-token: unknown argument $1" >&2; exit 2 ;;
        esac
    done
    [ -f "$dir/names" ] && down
    rm -f "$dir/skip" "$dir/env"
    local module
    if ! module=$(client_module); then
        echo "p11-kit-client.so is not installed (package p11-kit-modules)" >"$dir/skip"; return 0
    fi
    # names short enough for interfaces, unique to this arrangement
    local id
    id=$(od -An -N3 -tx1 /dev/urandom | tr -d ' \n')
    printf 'NS_HSM=krh%s\nNS_APP=kra%s\nNS_WIRE=krw%s\nIF_HSM=kvh%s\nIF_APP=kva%s\n' \
        "$id" "$id" "$id" "$id" "$id" >"$dir/names"
    names
    local why
    if ! why=$(ip netns add "$NS_HSM" 2>&1); then
        rm -f "$dir/names"
        echo "network namespaces are not allowed here: $why" >"$dir/skip"; return 0
    fi
    ip netns del "$NS_HSM"
    trap 'down; exit 1' ERR
    make_link
    "$here/softhsm-token.sh" "$dir/token" "$LABEL" --fresh
    server_start
    start forward-hsm "$NS_HSM" socat "TCP-LISTEN:$PORT,bind=$HSM_ADDR,reuseaddr,fork,nodelay" \
        "UNIX-CONNECT:$dir/server.sock"
    rm -f "$dir/app.sock"
    start forward-app "$NS_APP" socat "UNIX-LISTEN:$dir/app.sock,fork,mode=600,unlink-early" \
        "TCP:$HSM_ADDR:$PORT,nodelay"
    wait_for test -S "$dir/app.sock" || { cat "$dir/forward-app.log" >&2; false; }
    printf 'KRYVEL_REMOTE_MODULE=%s\nP11_KIT_SERVER_ADDRESS=unix:path=%s\nKRYVEL_REMOTE_TOKEN=%s\n' \
        "$module" "$dir/app.sock" "$dir/token" >"$dir/env"
    trap - ERR
}

down() {
    local n
    for n in forward-app forward-hsm server wire hub; do stop "$n"; done
    if [ -f "$dir/names" ]; then
        names
        local ns pid
        for ns in "$NS_APP" "$NS_HSM" "$NS_WIRE"; do
            ip netns list | grep -qw "$ns" || continue
            # anything a test left in the namespace was started by it
            for pid in $(ip netns pids "$ns"); do kill -KILL "$pid" 2>/dev/null || true; done
            ip netns del "$ns" || true
        done
        rm -f "$dir/names"
    fi
    rm -rf "$dir/hub" "$dir/app.sock" "$dir/server.sock" "$dir/env"
}

case "$cmd" in
up) up "$@" ;;
down) down ;;
exec)
    [ "${1:-}" = "--" ] && shift
    if [ -f "$dir/skip" ]; then echo "skipped: $(cat "$dir/skip")"; exit 77; fi
    [ -f "$dir/env" ] || { echo "remote-token: $dir holds no arrangement (up first)" >&2; exit 1; }
    names
    set -a
    # shellcheck disable=SC1091
    . "$dir/env"
    set +a
    # a sanitized library's runtime goes into the command alone
    if [ -n "${KRYVEL_EXEC_PRELOAD:-}" ]; then
        exec ip netns exec "$NS_APP" env LD_PRELOAD="$KRYVEL_EXEC_PRELOAD" "$@"
    fi
    exec ip netns exec "$NS_APP" "$@"
    ;;
server-stop) stop server KILL ;;  # a server that dies, with its connections
server-start) server_start ;;
partition)
    names
    case "${1:?on or off}" in
    on)
        ip netns exec "$NS_HSM" nft -f - <<NFT
table inet kryvel_partition {
    chain in { type filter hook input priority 0; policy accept; iifname "$IF_HSM" drop; }
    chain out { type filter hook output priority 0; policy accept; oifname "$IF_HSM" drop; }
}
NFT
        ;;
    off) ip netns exec "$NS_HSM" nft delete table inet kryvel_partition 2>/dev/null || true ;;
    esac
    ;;
sessions)
    names
    ip netns exec "$NS_HSM" ss -Hxp state connected src "$dir/server.sock" 2>/dev/null | wc -l
    ;;
*) sed -n '2,/^set/{/^#/s/^# \{0,1\}//p}' "$0"; exit 2 ;;
esac
