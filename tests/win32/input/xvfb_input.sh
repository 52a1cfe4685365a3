#!/bin/bash
# Host input end to end on a real X server: Xvfb is started on a display
# of its own choosing and stopped by its pid; the programs run with SDL's
# X11 driver and xdotool drives their real X11 windows.
# - inputlog.exe: keys, text, clicks and the double click, the wheel, moves
#   and a resize; its key, character, button, wheel, move and size messages
#   are compared with xvfb_inputlog.golden (the rest depends on the pointer
#   and on focus changes an X server makes on its own). Before it ends,
#   Super+, opens the settings panel, found by its name and closed by
#   Return: none of the panel's keys reach the game.
# - keyboard.exe with the server's own layout (us), then again after
#   setxkbmap de: the dead circumflex through the server's keymap.
# - metrics.exe: the 1440-pixel screen in a 32-bit current mode.
# Usage: xvfb_input.sh INPUT_PROGRAMS WINDOWS_PROGRAMS run_packed.sh GRYLHOLD PACK KEY [-- EMULATOR...]
set -u
INPUT=$1
WINDOWS=$2
shift 2
HERE=$(dirname "$(realpath "$0")")
for tool in xdotool setxkbmap; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL xvfb-input: $tool is not installed (tools/setup.sh)"
        exit 1
    fi
done
RUN_PACKED=("$1" "$2" "$3" "$4")
shift 4
[ "${1:-}" = -- ] && shift
EMULATOR=("$@")

source "$HERE/../include/xvfb.sh"
source "$HERE/../include/xwindow.sh"
xvfb_start 1440x900x24 || exit 1
WORK=$(mktemp -d /tmp/qin-xvfb-input-XXXXXX)
game=
# A game runs in a process group of its own, so that the runtime under the
# emulator goes with the script that runs it.
stop_game() {
    kill -TERM -- -"$game" 2>/dev/null
    sleep 1
    kill -KILL -- -"$game" 2>/dev/null
}
cleanup() {
    [ -n "$game" ] && stop_game
    xvfb_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=x11
unset XKB_DEFAULT_LAYOUT
failed=0

# start NAME PROGRAM [DATA_FOLDER]: runs the program packed, in the
# background, its output in $WORK/NAME.out.
start() {
    setsid bash "${RUN_PACKED[0]}" "${RUN_PACKED[@]:1}" "${@:2}" -- "${EMULATOR[@]}" >"$WORK/$1.out" 2>&1 &
    game=$!
}

# finish NAME: waits for the program and judges its status. One that hangs
# is stopped after three minutes.
finish() {
    running() { [[ "$(ps -o stat= -p "$game" 2>/dev/null)" =~ ^[^Z] ]]; }
    local deadline=$((SECONDS + 180))
    while running && ((SECONDS <= deadline)); do
        sleep 0.1
    done
    running && stop_game
    wait "$game"
    local status=$?
    game=
    if [ $status -eq 77 ]; then
        echo "PASS xvfb-$1"
    else
        echo "FAIL xvfb-$1: status $status"
        cat "$WORK/$1.out"
        failed=1
    fi
}

# window TITLE: the X window with that title, once it is there.
window() {
    xwindow_find "$1"
}

# --- inputlog.exe ------------------------------------------------------------------
# The runtime's log says how the settings panel was closed.
cat >"$WORK/settings-closed.sh" <<SH
grep -o "The settings window was closed with .*" "\$1/user/Grylhold/Logs/qin.txt" >"$WORK/settings-closed.txt"
exit 0
SH
# The game's output is in its log while it runs; this learns where.
cat >"$WORK/where.sh" <<SH
echo "\$1/user/Grylhold/Logs/qin.txt" >"$WORK/game-log"
SH
QIN_BEFORE_RUN="$WORK/where.sh" QIN_AFTER_RUN="$WORK/settings-closed.sh" start inputlog "$INPUT/inputlog.exe"
log=$(window "Input Log")
if [ -z "$log" ]; then
    echo "FAIL xvfb-inputlog: no window"
    cat "$WORK/inputlog.out"
    exit 1
fi
# logged MESSAGE: waits until the program has logged that message. SDL
# asks the server which keys are down whenever it reads the pointer's
# entry or the focus arriving, and reports a key held at that moment as
# pressed then; under the emulator it reads them long after xdotool made
# them, so each held modifier waits until the program has caught up.
logged() {
    local deadline=$((SECONDS + 120))
    until bash "$HERE/../../../tools/game_output.sh" "$(cat "$WORK/game-log")" | grep -qF "MSG log $1"; do
        if ((SECONDS > deadline)); then
            echo "FAIL xvfb-inputlog: \"$1\" never came"
            failed=1
            return 1
        fi
        sleep 0.1
    done
}
timeout 60 xdotool windowfocus --sync "$log"
# The pointer comes in before the keys, and stays in until the window moves.
xdotool mousemove --window "$log" 10 10
logged "WM_MOUSEMOVE 0x00000000 10,10"
# Keys and text: a, Shift+A by typing, Right, Backspace, Return, F5, Alt+a.
xdotool key a
xdotool type A
xdotool key Right BackSpace Return F5
xdotool keydown Alt_L key a keyup Alt_L
# A click, a double click, the wheel away and towards the user. The click
# is further from the double click than SDL's double-click radius, so that
# the double click is its own, however long after the click it comes.
xdotool mousemove --window "$log" 100 40 click 1
xdotool mousemove --window "$log" 50 60 click --repeat 2 --delay 80 1
xdotool click 4 click 5
# The window moved and resized.
xdotool windowmove "$log" 200 150
xdotool windowsize "$log" 320 240
logged "WM_SIZE 0x00000003 320,240"
xdotool mousemove --window "$log" 20 20
logged "WM_MOUSEMOVE 0x00000000 20,20"
# Super+, opens the settings panel, a window of the runtime's own; Return
# closes it and the game goes on with the keyboard back.
xdotool keydown super key comma keyup super
panel=$(window Grylhold)
if [ -n "$panel" ]; then
    echo "PASS xvfb-settings-panel-opened"
    timeout 60 xdotool windowfocus --sync "$panel"
    xdotool key Return
    if timeout 120 bash -c 'while xdotool search --name "^Grylhold\$" >/dev/null; do sleep 0.1; done'; then
        echo "PASS xvfb-settings-panel-closed-by-return"
    else
        echo "FAIL xvfb-settings-panel-closed-by-return: the panel is still there"
        failed=1
    fi
else
    echo "FAIL xvfb-settings-panel-opened: no window"
    failed=1
fi
timeout 60 xdotool windowfocus --sync "$log"
xdotool key Escape
finish inputlog
if [ "$(cat "$WORK/settings-closed.txt" 2>/dev/null)" = "The settings window was closed with OK" ]; then
    echo "PASS xvfb-settings-panel-answered-ok"
else
    echo "FAIL xvfb-settings-panel-answered-ok: $(cat "$WORK/settings-closed.txt" 2>&1)"
    failed=1
fi
grep '^MSG ' "$WORK/inputlog.out" |
    grep -E ' (WM_KEYDOWN|WM_KEYUP|WM_CHAR|WM_[LR]BUTTON[A-Z]*|WM_MOUSEWHEEL|WM_MOVE|WM_SIZE) ' >"$WORK/inputlog.log"
if diff -u "$HERE/xvfb_inputlog.golden" "$WORK/inputlog.log"; then
    echo "PASS xvfb-inputlog-is-golden"
else
    echo "FAIL xvfb-inputlog-is-golden"
    failed=1
fi

# --- keyboard.exe, with the server's layout and with German -----------------------
# keyboard LAYOUT: holds A, Up, Shift and the key left of 1 (by its X key
# code, 49: xdotool could find its German dead circumflex elsewhere) until
# the program has looked.
keyboard() {
    mkdir -p "$WORK/$1/Expect"
    echo "$1" >"$WORK/$1/Expect/layout.txt"
    [ "$1" = us ] || rm "$WORK/$1/Expect/layout.txt"
    start "keyboard-$1" "$INPUT/keyboard.exe" "$WORK/$1/Expect"
    local id
    id=$(window Keyboard)
    [ -n "$id" ] || { echo "FAIL xvfb-keyboard-$1: no window"; failed=1; return; }
    timeout 60 xdotool windowfocus --sync "$id"
    xdotool keydown a keydown Up keydown Shift_L keydown 49
    window checked >/dev/null
    xdotool keyup 49 keyup Up keyup Shift_L keyup a
    finish "keyboard-$1"
}
keyboard us
setxkbmap de
keyboard de
setxkbmap us

# --- metrics.exe -------------------------------------------------------------------
mkdir -p "$WORK/metrics/Expect"
echo 1440 >"$WORK/metrics/Expect/width.txt"
start metrics "$WINDOWS/metrics.exe" "$WORK/metrics/Expect"
finish metrics

# 77: every program and check passed, as the test programs report it.
[ $failed = 0 ] && exit 77
exit 1
