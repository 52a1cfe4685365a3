#!/bin/bash
# windowminimize.exe on a real X server (Xvfb) with a window manager and
# SDL's X11 driver: the window is minimised by the host (xdotool, as a
# task bar does), then by the runtime's own command (Super+M), and each
# time restored by activation, as a task bar does (the window manager
# puts a minimised window that is merely mapped again straight back). Each
# time the program must see IsIconic say TRUE, then FALSE (its title tells),
# and once restored the window's pixels as the server holds them must be
# the last frame the runtime presented: the program's first frame, which it
# never presents again, after the first restore; the frame it presented
# while minimised after the second. Skipped where no window manager is
# installed.
# Usage: window_minimize_xvfb.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
SIDE=$(mktemp -d /tmp/qin-window-minimize-XXXXXX)
cleanup() {
    game_stop
    xwm_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
xwindow_build "$SIDE" || exit 1
xvfb_start 1024x768x24 || exit 1
xwm_run window-minimize "$SIDE"
export SDL_VIDEODRIVER=x11 QIN_CAPTURE_FRAMES=$SIDE/frames,99999
game_start "$SIDE/out" bash "$@"
failed=0
# sees NAME TEXT: the program's title says TEXT.
sees() {
    if xwindow_titled "$window" "$2"; then
        echo "PASS xvfb-$1"
    else
        echo "FAIL xvfb-$1: the title stayed '$(xdotool getwindowname "$window" 2>&1)', not '$2'"
        failed=1
    fi
}
# shows NAME COLOUR: the last frame captured is 320x240 with COLOUR in the
# middle of its top left block, and the window shows it.
shows() {
    local last what
    last=$SIDE/frames/$(ls "$SIDE/frames" | tail -1)
    what=$(python3 "$HERE/frame_pixel.py" "$last" 2>&1)
    if [ "$what" != "320x240 $2" ]; then
        echo "FAIL xvfb-$1: the last frame, $(basename "$last"), is $what, not 320x240 $2"
        failed=1
    elif xwindow_shows "$window" "$last"; then
        echo "PASS xvfb-$1"
    else
        echo "FAIL xvfb-$1: $XWINDOW_WHY"
        failed=1
    fi
}
window=$(xwindow_find 'window minimize shown 0')
if [ -z "$window" ]; then
    echo "FAIL xvfb-window: no window titled 'window minimize shown 0'"
    failed=1
else
    shows first-frame 00ff00
    xdotool windowminimize "$window"
    sees minimised-by-the-host-is-iconic 'window minimize iconic 1'
    xdotool windowactivate "$window"
    sees activated-is-not-iconic 'window minimize restored 1'
    shows restored-window-shows-the-kept-picture 00ff00
    xwindow_keys "$window" super+m
    sees super-m-minimised-it 'window minimize iconic 2'
    xdotool windowactivate "$window"
    sees activated-again-is-not-iconic 'window minimize restored 2'
    shows restored-window-shows-the-frame-presented-while-minimised ffff00
    xwindow_keys "$window" space
fi
game_wait
cat "$SIDE/out"
[ $failed = 0 ] || exit 1
exit $GAME_STATUS
