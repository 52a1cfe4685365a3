# Sourced by the tests that read what the X server shows of a game's
# window (after xvfb.sh, with DISPLAY set). xwindow_build FOLDER compiles
# the helper (xwindow.c) there; xwindow_find TITLE prints the id of the
# window with that title once it is there; xwindow_shows ID PNG waits until
# the window holds exactly the picture of the captured frame PNG, at most
# 120 seconds, and says why when it never did; xwindow_close ID asks the
# window to close as a window manager does. xcursor_build FOLDER and
# xgamma_build FOLDER compile the helpers that read the cursor the server
# shows (xcursor.c, in XCURSOR) and its main CRTC's gamma table (xgamma.c,
# in XGAMMA).
XWINDOW_HERE=$(dirname "${BASH_SOURCE[0]}")

# xhelper_build FOLDER NAME LIBRARIES...: FOLDER/NAME from NAME.c.
xhelper_build() {
    local folder=$1 name=$2
    shift 2
    if ! cc -O2 -o "$folder/$name" "$XWINDOW_HERE/$name.c" "$@"; then
        echo "FAIL $name: the X helper does not build (libx11-dev, libxfixes-dev, libxrandr-dev; tools/setup.sh)"
        return 1
    fi
}

xwindow_build() {
    XWINDOW=$1/xwindow
    xhelper_build "$1" xwindow -lX11
}

xcursor_build() {
    XCURSOR=$1/xcursor
    xhelper_build "$1" xcursor -lX11 -lXfixes
}

xgamma_build() {
    XGAMMA=$1/xgamma
    xhelper_build "$1" xgamma -lX11 -lXrandr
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
