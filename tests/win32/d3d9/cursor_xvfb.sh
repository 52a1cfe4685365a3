#!/bin/bash
# cursor.exe on a real X server (Xvfb) with SDL's X11 driver, the pointer
# over its window: after each step the X server must show what the step
# asks for, and a key sent through the server moves it on. The 32 x 32
# image is the server's cursor (read with xcursor.c) with its hot spot, also
# after the refused images; while the device draws its 16 x 16 cursor into
# the frames the server's cursor shows nothing; and every frame the window
# shows is the one the runtime presented (captured), with the drawn cursor
# where cursor_check.py works it out.
# Usage: cursor_xvfb.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
SIDE=$(mktemp -d /tmp/qin-cursor-xvfb-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
xwindow_build "$SIDE" || exit 1
xcursor_build "$SIDE" || exit 1
xvfb_start 1024x768x24 || exit 1
export SDL_VIDEODRIVER=x11 QIN_CAPTURE_FRAMES=$SIDE/frames
game_start "$SIDE/out" bash "$@"
failed=0
check() {
    if [ "$2" = 0 ]; then echo "PASS xvfb-$1"; else echo "FAIL xvfb-$1: $3"; failed=1; fi
}
frame() {
    printf '%s/frames/frame-%05d.png' "$SIDE" "$1"
}
# cursor NAME MODE: the server's cursor becomes what MODE says
# (cursor_xvfb_check.py), at most two minutes.
cursor() {
    local deadline=$((SECONDS + 120)) why="no cursor was read" status=1
    while ((SECONDS <= deadline)); do
        if "$XCURSOR" "$SIDE/cursor.pam" 2>/dev/null; then
            why=$(python3 "$HERE/cursor_xvfb_check.py" "$2" "$SIDE/cursor.pam") && status=0 && break
        fi
        sleep 0.2
    done
    check "$1" $status "$why"
}
# shows NAME N [LEFT TOP]: frame N is the background with the drawn cursor
# at (LEFT, TOP) or none, and the window shows it.
shows() {
    local name=$1 png
    png=$(frame "$2")
    shift 2
    local why
    why=$(python3 "$HERE/cursor_xvfb_check.py" frame "$png" "$@")
    if [ $? != 0 ]; then
        check "$name" 1 "$why"
    else
        xwindow_shows "$window" "$png"
        check "$name" $? "$XWINDOW_WHY"
    fi
}
# step TITLE: the program has presented the step's frame and named its
# window after it.
step() {
    xwindow_titled "$window" "$1"
}
key() {
    timeout 60 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --window "$window" space
}
# Named "device test" until its first step.
window=$(xwindow_find '(device test|host)')
if [ -z "$window" ]; then
    check window 1 "no window of cursor.exe"
else
    xdotool mousemove --window "$window" 320 240
    step host
    cursor device-cursor-is-the-servers device
    shows host-frame 0
    key
    step kept
    cursor refused-images-keep-the-cursor device
    key
    step drawn
    cursor server-cursor-hidden-while-drawn hidden
    shows drawn-frame 2 47 38
    key
    step clipped
    shows clipped-frame 3 -13 -12
    key
    step hidden
    shows hidden-frame 4
    key
fi
game_wait
cat "$SIDE/out"
[ $failed = 0 ] || exit 1
exit $GAME_STATUS
