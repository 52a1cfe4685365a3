#!/bin/bash
# A program on a real X server (Xvfb) with SDL's X11 driver, step by step:
# at each step the runtime presents a frame (captured) of the step's size
# with the step's colour in the top left pixel and at the centre, and the
# window's pixels as the server holds them must be exactly that frame; a
# key sent through the server moves the program on.
# Usage: frames_xvfb.sh TITLE STEP... -- run_packed.sh ARGUMENTS...
#   STEP is NAME:WxH:CORNER:CENTRE (colours as rrggbb).
set -u
HERE=$(dirname "$(realpath "$0")")
. "$HERE/xvfb.sh"
. "$HERE/xwindow.sh"
TITLE=$1
shift
STEPS=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    STEPS+=("$1")
    shift
done
shift
SIDE=$(mktemp -d /tmp/qin-frames-xvfb-XXXXXX)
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
# window_shows_newest: the window holds exactly the newest frame, which
# still has the step's size and colours, within two minutes. The newest, not
# the first of the step's: a window resized while its picture was drawn
# has the picture drawn again.
window_shows_newest() {
    local deadline=$((SECONDS + 120)) read="$SIDE/window.ppm" newest
    XWINDOW_WHY="the window was never read"
    while ((SECONDS <= deadline)); do
        newest=$SIDE/frames/$(ls "$SIDE/frames" | tail -1)
        if [ "$(python3 "$HERE/frame_colours.py" "$newest" 2>&1)" = "$size $corner $centre" ] &&
            "$XWINDOW" read "$window" "$read" 2>/dev/null; then
            XWINDOW_WHY=$(python3 "$HERE/window_matches.py" "$read" "$newest" 2>&1) && return 0
        fi
        sleep 0.2
    done
    return 1
}

failed=0
window=$(xwindow_find "$TITLE")
if [ -z "$window" ]; then
    echo "FAIL xvfb-window: no window titled '$TITLE'"
    failed=1
fi
for step in "${STEPS[@]}"; do
    [ -n "$window" ] || break
    IFS=: read -r name size corner centre <<<"$step"
    # The newest frame is the step's (one still being written reads as
    # unreadable), then the window shows it; five minutes at most.
    deadline=$((SECONDS + 300))
    found=
    while ((SECONDS <= deadline)) && kill -0 "$GAME_PID" 2>/dev/null; do
        latest=$(ls "$SIDE/frames" 2>/dev/null | tail -1)
        if [ -n "$latest" ] &&
            [ "$(python3 "$HERE/frame_colours.py" "$SIDE/frames/$latest")" = "$size $corner $centre" ]; then
            found=$SIDE/frames/$latest
            break
        fi
        sleep 0.2
    done
    if [ -z "$found" ]; then
        echo "FAIL xvfb-$name: no frame of $size with $corner at the corner and $centre at the centre" \
            "(the newest: $(python3 "$HERE/frame_colours.py" "$SIDE/frames/$latest" 2>&1))"
        failed=1
    elif window_shows_newest; then
        echo "PASS xvfb-$name"
    else
        echo "FAIL xvfb-$name: $XWINDOW_WHY"
        failed=1
    fi
    timeout 60 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --window "$window" space
done
game_wait
cat "$SIDE/out"
[ $failed = 0 ] || exit 1
exit $GAME_STATUS
