#!/bin/bash
# windowthreads.exe on a real X server (Xvfb) with SDL's X11 driver: a
# frame presented by a thread other than the one that made the device, a
# frame of the making thread after it, then two devices in two windows;
# after each step every window shows, as the server holds it, the frame the
# runtime presented into it (captured), with the step's colours. A key
# sent through the server moves the program on.
# Usage: window_threads_xvfb.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
SIDE=$(mktemp -d /tmp/qin-window-threads-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
xwindow_build "$SIDE" || exit 1
xvfb_start 1024x768x24 || exit 1
export SDL_VIDEODRIVER=x11 QIN_CAPTURE_FRAMES=$SIDE/frames,99999
game_start "$SIDE/out" bash "$@"
failed=0
# shows NAME WINDOW N SIZE COLOUR: frame N is SIZE with COLOUR in the
# middle of its top left block, and WINDOW shows it.
shows() {
    xwindow_frame_shows "$1" "$2" "$SIDE/frames" "$3" "$4" "$5" || failed=1
}
# next WINDOW KEY: the key that ends the program's step.
next() {
    timeout 60 xdotool windowfocus --sync "$1" 2>/dev/null
    xdotool key --window "$1" "$2"
}
window=$(xwindow_find 'window threads')
if [ -z "$window" ]; then
    echo "FAIL xvfb-window: no window titled 'window threads'"
    failed=1
else
    shows second-thread "$window" 0 320x240 00ff00
    next "$window" 1
    shows making-thread-after "$window" 1 320x240 ff00ff
    next "$window" 2
    other=$(xwindow_find 'window threads two')
    if [ -z "$other" ]; then
        echo "FAIL xvfb-two-devices: no window titled 'window threads two'"
        failed=1
    else
        shows second-device "$other" 2 200x150 0000ff
        shows first-device-beside-it "$window" 3 320x240 ff8000
    fi
    next "$window" 3
fi
game_wait
cat "$SIDE/out"
[ $failed = 0 ] || exit 1
exit $GAME_STATUS
