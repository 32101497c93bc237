# beside-daemons.sh: sourced by the token scripts that run a command beside daemons of their own.
#   in_namespace FLAGS WHY SCRIPT ARGS...  runs SCRIPT again under `unshare FLAGS`, or exits 77 (a skip)
#                                          saying WHY where the machine refuses that namespace
#   begin DIR         DIR made afresh (its absolute path in $dir); from here the daemons and tools run
#                     without the instrumented runtime a sanitizer pass preloads, and every daemon started
#                     is stopped when the script ends, however it ends
#   start NAME CMD... CMD in the background, its output in $dir/NAME.log
#   wait_for NAME TEST...  TEST until it holds, while the daemon started last lives (10 s at most)
#   pin               a PIN of 8 digits drawn at random
#   save_pins SO USER $dir/pins (mode 600), as the tests read it
#   run_beside CMD... CMD with the preload the script was given; exits with its status

in_namespace() {
    local flags=$1 why=$2 refusal
    shift 2
    [ -n "${KRYVEL_TOKEN_NAMESPACE:-}" ] && return 0
    # shellcheck disable=SC2086
    if ! refusal=$(unshare $flags true 2>&1); then
        echo "SKIP: $why, which this machine refuses: $refusal"
        exit 77
    fi
    # shellcheck disable=SC2086
    KRYVEL_TOKEN_NAMESPACE=1 exec unshare $flags "$@"
}

begin() {
    rm -rf "$1"
    mkdir -p "$1"
    dir=$(cd "$1" && pwd)
    preload=${LD_PRELOAD:-}
    unset LD_PRELOAD
    daemons=()
    command=
    trap stop EXIT
    trap 'exit 143' TERM INT
}

stop() {
    local p
    if [ -n "$command" ]; then kill "$command" 2>/dev/null || true; wait "$command" 2>/dev/null || true; fi
    for p in "${daemons[@]}"; do kill "$p" 2>/dev/null || true; done
    for p in "${daemons[@]}"; do wait "$p" 2>/dev/null || true; done
}

start() {
    local name=$1
    shift
    "$@" >>"$dir/$name.log" 2>&1 &
    daemons+=($!)
}

wait_for() {
    local name=$1 pid=${daemons[-1]}
    shift
    for _ in $(seq 100); do
        "$@" 2>/dev/null && return 0
        kill -0 "$pid" 2>/dev/null || { echo "$name ended at start:"; cat "$dir/$name.log"; exit 1; }
        sleep 0.1
    done
    echo "$name did not come up:"
    cat "$dir/$name.log"
    exit 1
}

pin() { od -An -N8 -tu8 /dev/urandom | tr -d ' \n' | cut -c1-8; }

save_pins() {
    (umask 077; printf 'so-pin=%s\nuser-pin=%s\n' "$1" "$2" > "$dir/pins")
}

# In the background, so that a TERM (a timeout) reaches the traps at once and stops CMD too.
run_beside() {
    local status=0
    LD_PRELOAD=$preload "$@" &
    command=$!
    wait "$command" || status=$?
    command=
    exit $status
}
