#!/bin/bash
# windowpixels.exe on a real X server (Xvfb) with SDL's X11 driver: after
# each of its steps the window's pixels as the server holds them must be
# the frame the runtime presented (captured), with the step's colours; a
# key sent through the server moves it on. The last
# step resizes the window through the server (xdotool) while the program
# presents: the next frames fill the new size.
# Usage: window_pixels_xvfb.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
SIDE=$(mktemp -d /tmp/qin-window-pixels-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
xwindow_build "$SIDE" || exit 1
xvfb_start 1024x768x24 || exit 1
# Frames are captured as long as the last step presents.
export SDL_VIDEODRIVER=x11 QIN_CAPTURE_FRAMES=$SIDE/frames,99999
game_start "$SIDE/out" bash "$@"
failed=0
# step NAME N SIZE COLOUR: frame N is SIZE (any, for "-") with COLOUR in
# the middle of the top left block, and the window shows it.
step() {
    xwindow_frame_shows "$1" "$window" "$SIDE/frames" "$2" "$3" "$4" || failed=1
    timeout 60 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --window "$window" space
}
window=$(xwindow_find 'window pixels')
if [ -z "$window" ]; then
    echo "FAIL xvfb-window: no window titled 'window pixels'"
    failed=1
else
    step windowed 0 320x240 00ff00
    # The window's client size after SetWindowPos is the window layer's;
    # the frame is whatever the window holds, and the window shows it.
    step reset-to-400x300 1 - ff00ff
    step reset-back-to-320x240 2 - 0000ff
    # The window resized by the host while frames go on: a frame of the
    # new size, the back buffer scaled into it, is what the window shows.
    wait_frame 3
    xdotool windowsize "$window" 480 360
    deadline=$((SECONDS + 300))
    shown=0
    while ((SECONDS <= deadline)) && kill -0 "$GAME_PID" 2>/dev/null; do
        latest=$(ls "$SIDE/frames" | tail -2 | head -1)
        if [ -n "$latest" ] && [ "$(python3 "$HERE/frame_pixel.py" "$SIDE/frames/$latest" 2>&1)" = "480x360 ff8000" ] &&
            xwindow_shows "$window" "$SIDE/frames/$latest"; then
            shown=1
            break
        fi
        sleep 0.2
    done
    if [ $shown = 1 ]; then echo "PASS xvfb-resized-by-host"; else echo "FAIL xvfb-resized-by-host: $XWINDOW_WHY"; failed=1; fi
    timeout 60 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --window "$window" space
fi
game_wait
cat "$SIDE/out"
[ $failed = 0 ] || exit 1
exit $GAME_STATUS
