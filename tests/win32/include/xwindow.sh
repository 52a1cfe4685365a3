# Sourced by the tests that read what the X server shows of a game's
# window (after xvfb.sh, with DISPLAY set). xwindow_build FOLDER compiles
# the helper (xwindow.c) there; xwindow_find TITLE prints the id of the
# window with that title once it is there (at most SECONDS, 120 when not
# given, as in xwindow_find TITLE SECONDS); xwindow_shows ID PNG waits until
# the window holds exactly the picture of the captured frame PNG, at most
# 120 seconds, and says why when it never did; xwindow_close ID asks the
# window to close as a window manager does. xcursor_build FOLDER and
# xgamma_build FOLDER compile the helpers that read the cursor the server
# shows (xcursor.c, in XCURSOR) and its main CRTC's gamma table (xgamma.c,
# in XGAMMA). xwindow_frame_shows (below) checks a captured frame against
# the window; xwindow_titled and xwindow_keys wait for a window's title and
# type into it. xwm_start, xwm_run and xwm_stop (below) run a
# window manager beside the game, for the tests of what a player does to a
# window through one; the other tests run without.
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
    local deadline=$((SECONDS + ${2:-120})) found
    while ((SECONDS <= deadline)); do
        # A search walks the server's window tree, and a window that goes
        # meanwhile ends it with an X error: the search is simply repeated.
        found=$(xdotool search --name "^$1\$" 2>/dev/null | head -1)
        [ -n "$found" ] && echo "$found" && return 0
        sleep 0.2
    done
    return 1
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

# xwindow_frame FOLDER N: the Nth frame the runtime captured into FOLDER
# (QIN_CAPTURE_FRAMES=FOLDER,...).
xwindow_frame() {
    printf '%s/frame-%05d.png' "$1" "$2"
}

# xwindow_frame_shows NAME ID FOLDER N SIZE COLOUR: waits for the Nth
# captured frame as long as the game (GAME_PID, xvfb.sh) runs and at most
# five minutes; it must be SIZE ("-" for any) with COLOUR in the middle of
# its top left block (the Direct3D tests' frame_pixel.py reads it), and
# the window must show it. Says PASS or FAIL
# xvfb-NAME; false after a FAIL.
xwindow_frame_shows() {
    local name=$1 id=$2 png what deadline=$((SECONDS + 300))
    png=$(xwindow_frame "$3" "$4")
    while [ ! -s "$png" ] && kill -0 "$GAME_PID" 2>/dev/null && ((SECONDS <= deadline)); do
        sleep 0.2
    done
    what=$(python3 "$XWINDOW_HERE/../d3d9/frame_pixel.py" "$png" 2>&1)
    if [ "$what" != "$5 $6" ] && { [ "$5" != - ] || [ "${what#* }" != "$6" ]; }; then
        echo "FAIL xvfb-$name: frame $4 is $what, not $5 $6"
        return 1
    fi
    if ! xwindow_shows "$id" "$png"; then
        echo "FAIL xvfb-$name: $XWINDOW_WHY"
        return 1
    fi
    echo "PASS xvfb-$name"
}

# xwindow_titled ID TEXT: waits until the window's title is TEXT, as long
# as the game (GAME_PID, xvfb.sh) runs and at most five minutes; the
# programs name their windows after the step they have reached.
xwindow_titled() {
    local deadline=$((SECONDS + 300))
    while ((SECONDS <= deadline)) && kill -0 "$GAME_PID" 2>/dev/null; do
        [ "$(xdotool getwindowname "$1" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.2
    done
    return 1
}

# xwindow_keys ID KEYS...: the keys typed through the server's keyboard
# (as a player types them, modifiers included) into the window, focused
# first.
xwindow_keys() {
    local id=$1
    shift
    timeout 60 xdotool windowfocus --sync "$id" 2>/dev/null
    xdotool key "$@"
}

# xwm_start FOLDER: starts a window manager (Debian's jwm, with a plain
# configuration of its own in FOLDER: no panel, no key bindings of its own
# that a game's keys could meet) on the display, waits until it has named
# itself on the root window, and keeps its pid in XWM_PID; xwm_stop stops it
# by that pid. Status 2 where no window manager is installed, 1 where it did
# not start. Needs xwindow_build first.
xwm_start() {
    if ! command -v jwm >/dev/null; then
        echo "no window manager: jwm is not installed (tools/setup.sh)"
        return 2
    fi
    printf '<?xml version="1.0"?>\n<JWM>\n    <FocusModel>click</FocusModel>\n</JWM>\n' >"$1/jwmrc"
    jwm -f "$1/jwmrc" >"$1/jwm.log" 2>&1 &
    XWM_PID=$!
    local deadline=$((SECONDS + 60))
    while ((SECONDS <= deadline)) && kill -0 "$XWM_PID" 2>/dev/null; do
        "$XWINDOW" wm && return 0
        sleep 0.1
    done
    echo "the window manager did not start: $(tail -3 "$1/jwm.log")"
    return 1
}

# xwm_run NAME FOLDER: xwm_start for a test script: where no window
# manager is installed the run is skipped (a SKIP line for NAME, status
# 77), where it did not start the run fails.
xwm_run() {
    xwm_start "$2" >"$2/wm-start"
    case $? in
    0) ;;
    2)
        echo "SKIP xvfb-$1: $(cat "$2/wm-start")"
        exit 77
        ;;
    *)
        echo "FAIL xvfb-window-manager: $(cat "$2/wm-start")"
        exit 1
        ;;
    esac
}

xwm_stop() {
    [ -n "${XWM_PID:-}" ] || return 0
    kill "$XWM_PID" 2>/dev/null
    wait "$XWM_PID" 2>/dev/null
    XWM_PID=
}
