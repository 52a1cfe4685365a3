# Sourced by the tests that read what the X server shows of a game's
# window (after xvfb.sh, with DISPLAY set). xwindow_build FOLDER compiles
# the helper (xwindow.c) there; xwindow_find TITLE prints the id of the
# window with that title once it is there; xwindow_shows ID PNG waits until
# the window holds exactly the picture of the captured frame PNG, at most
# 120 seconds, and says why when it never did; xwindow_close ID asks the
# window to close as a window manager does.
XWINDOW_HERE=$(dirname "${BASH_SOURCE[0]}")

xwindow_build() {
    XWINDOW=$1/xwindow
    if ! cc -O2 -o "$XWINDOW" "$XWINDOW_HERE/xwindow.c" -lX11; then
        echo "FAIL xwindow: the X window helper does not build (libx11-dev, tools/setup.sh)"
        return 1
    fi
}

xwindow_find() {
    timeout 120 xdotool search --sync --name "^$1\$" 2>/dev/null | head -1
}

xwindow_shows() {
    local id=$1 png=$2 deadline=$((SECONDS + 120)) read="${XWINDOW}-read.ppm"
    XWINDOW_WHY="the window was never read"
    while ((SECONDS <= deadline)); do
        if "$XWINDOW" read "$id" "$read" 2>/dev/null; then
            XWINDOW_WHY=$(python3 "$XWINDOW_HERE/window_matches.py" "$read" "$png" 2>&1) && return 0
        fi
        sleep 0.2
    done
    return 1
}

xwindow_close() {
    "$XWINDOW" close "$1"
}
