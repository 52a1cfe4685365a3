#!/bin/bash
# DirectInput under a real X server: starts Xvfb on a display of its own
# choosing, runs
# dinputx.exe packed as the game with SDL's X11 driver while the runtime's
# test driver plays dinputx.script, and drives the window with xdotool:
# a key and relative motion while the devices are acquired, then, after
# Unacquire, the pointer must move freely and a key reach the window.
# Usage: xvfb_dinput.sh DRIVER_SCRIPT run_packed.sh ARGUMENTS...
set -u
SCRIPT=$(realpath "$1")
shift
HERE=$(dirname "$(realpath "$0")")
for tool in Xvfb xdotool; do
    command -v $tool >/dev/null || { echo "FAIL xvfb-tools: $tool is not installed (tools/setup.sh)"; exit 1; }
done

source "$HERE/../include/xvfb.sh"
source "$HERE/../include/xwindow.sh"
xvfb_start 1024x768x24 || exit 1
GAME=
cleanup() {
    [ -n "$GAME" ] && kill "$GAME" 2>/dev/null
    xvfb_stop
}
trap cleanup EXIT

OUT=$(mktemp /tmp/qin-xvfb-XXXXXX)
export SDL_VIDEODRIVER=x11 QIN_TEST_SCRIPT=$SCRIPT QIN_AFTER_RUN=$HERE/xvfb_records.sh
bash "$@" >"$OUT" 2>&1 &
GAME=$!

failed=0
check() {
    if [ "$1" = 0 ]; then
        echo "PASS $2"
    else
        echo "FAIL $2: $3"
        failed=1
    fi
}
x_of() {
    xdotool getmouselocation | sed -E 's/^x:([0-9-]+) .*/\1/'
}

window=$(xwindow_find 'dinputx ready' 300)
check $([ -n "$window" ]; echo $?) x-window-found "no window titled 'dinputx ready'"
if [ -n "$window" ]; then
    xdotool windowfocus --sync "$window"
    xdotool key a
    for _ in 1 2 3 4; do
        xdotool mousemove_relative -- 10 0
        sleep 0.2
    done
    free=$(xwindow_find 'dinputx free' 300)
    check $([ -n "$free" ]; echo $?) x-devices-let-go "the title never said 'dinputx free'"
    # Let go of, the pointer follows the mouse again.
    sleep 0.5
    before=$(x_of)
    xdotool mousemove_relative -- 40 0
    sleep 0.5
    after=$(x_of)
    check $([ "$((after - before))" = 40 ]; echo $?) x-pointer-moves-freely-after-unacquire \
        "the pointer went from x $before to x $after for a move of 40"
    xdotool key q
fi
wait "$GAME"
status=$?
GAME=
cat "$OUT"
rm -f "$OUT"
[ $failed = 0 ] || exit 1
exit $status
