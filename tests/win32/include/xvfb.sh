# Sourced by the tests that need a real X server. xvfb_start SCREEN (such as
# 1024x768x24) starts Xvfb on a display number the server picks itself, so
# tests starting theirs at the same time never take the same one, waits
# until it is ready, exports DISPLAY and keeps the server's pid in
# XVFB_PID; xvfb_stop stops it by that pid. The server keeps its keyboard
# layout when its last client leaves (-noreset), as setxkbmap needs.
xvfb_start() {
    if ! command -v Xvfb >/dev/null; then
        echo "FAIL xvfb: Xvfb is not installed (tools/setup.sh)"
        return 1
    fi
    local answer number
    answer=$(mktemp /tmp/qin-xvfb-display-XXXXXX)
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$answer" >/dev/null 2>&1 &
    XVFB_PID=$!
    # The server names its display once it takes clients.
    local deadline=$((SECONDS + 60))
    while ((SECONDS <= deadline)); do
        [ -s "$answer" ] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    number=$(tr -dc 0-9 <"$answer")
    rm -f "$answer"
    if [ -z "$number" ]; then
        echo "FAIL xvfb: the server did not start"
        return 1
    fi
    export DISPLAY=":$number"
}

xvfb_stop() {
    [ -n "${XVFB_PID:-}" ] || return 0
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
}

# game_start OUTPUT COMMAND...: runs a game's command in the background, in
# a process group of its own (so that the runtime under an emulator goes
# with it), its output in OUTPUT; game_wait waits for it and leaves its
# status in GAME_STATUS; game_stop ends it when it still runs.
game_start() {
    local output=$1
    shift
    setsid "$@" >"$output" 2>&1 &
    GAME_PID=$!
}

game_wait() {
    wait "$GAME_PID"
    GAME_STATUS=$?
    GAME_PID=
}

game_stop() {
    [ -n "${GAME_PID:-}" ] || return 0
    kill -TERM -- -"$GAME_PID" 2>/dev/null
    GAME_PID=
}
