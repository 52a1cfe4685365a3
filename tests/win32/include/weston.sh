# Sourced by the tests that need a Wayland compositor. weston_start NAME
# [MODULE...] starts Debian's weston with its headless backend and GL
# renderer on the socket NAME in a private runtime folder of its own (and
# the given weston modules; --debug lets weston-screenshooter read its
# output), waits until the socket takes clients, and
# exports XDG_RUNTIME_DIR and WAYLAND_DISPLAY for it, with DISPLAY unset:
# the session is Wayland only. Its pid is kept in WESTON_PID and its log in
# WESTON_LOG; weston_stop stops it by that pid and removes the folder.
# weston_start fails (status 1) only where weston cannot start.
weston_start() {
    local name=$1
    shift
    if ! command -v weston >/dev/null; then
        echo "weston: not installed (tools/setup.sh)"
        return 1
    fi
    WESTON_RUNTIME=$(mktemp -d /tmp/qin-weston-XXXXXX)
    WESTON_LOG=$WESTON_RUNTIME.log
    local modules=()
    [ $# -gt 0 ] && modules=("--modules=$(IFS=,; echo "$*")")
    XDG_RUNTIME_DIR=$WESTON_RUNTIME weston --backend=headless-backend.so --use-gl --no-config --debug \
        --socket="$name" "${modules[@]}" >"$WESTON_LOG" 2>&1 &
    WESTON_PID=$!
    # The socket is there once weston listens; its clients are served
    # from its first turn of the event loop on.
    local deadline=$((SECONDS + 60))
    while ((SECONDS <= deadline)); do
        [ -S "$WESTON_RUNTIME/$name" ] && break
        kill -0 "$WESTON_PID" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -S "$WESTON_RUNTIME/$name" ] || ! kill -0 "$WESTON_PID" 2>/dev/null; then
        echo "weston: did not start: $(tail -3 "$WESTON_LOG")"
        weston_stop
        return 1
    fi
    export XDG_RUNTIME_DIR=$WESTON_RUNTIME WAYLAND_DISPLAY=$name
    unset DISPLAY
}

weston_stop() {
    if [ -n "${WESTON_PID:-}" ]; then
        kill "$WESTON_PID" 2>/dev/null
        wait "$WESTON_PID" 2>/dev/null
    fi
    WESTON_PID=
    [ -n "${WESTON_RUNTIME:-}" ] && rm -rf "$WESTON_RUNTIME" "$WESTON_RUNTIME.log"
    WESTON_RUNTIME=
}
