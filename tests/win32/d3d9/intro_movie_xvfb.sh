#!/bin/bash
# intromovie.exe on a real X server (Xvfb) with SDL's X11 driver: the
# intro movie (a still picture, red on the left and blue on the right, 2:1,
# made here with ffmpeg) plays over the game's X11 window between two of
# the device's frames. The window's pixels as the server holds them must
# be, in turn, the device's frame, the movie's frame as the runtime
# presented it (fitted into the 400x240 window with black bars above and
# below), and after a click skipped the movie the device's next frame.
# Usage: intro_movie_xvfb.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
SIDE=$(mktemp -d /tmp/qin-intro-movie-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
xwindow_build "$SIDE" || exit 1
# Long enough that only the click ends it, however slowly it plays.
mkdir -p "$SIDE/loose/launcher"
if ! ffmpeg -hide_banner -loglevel error -nostdin -y -filter_complex \
    "color=c=0xFF0000:s=32x32:d=600:r=1,format=rgb24[l];color=c=0x0000FF:s=32x32:d=600:r=1,format=rgb24[r];[l][r]hstack" \
    -c:v qtrle -pix_fmt rgb24 -f mov "$SIDE/loose/launcher/ZeRuduv.oza"; then
    echo "FAIL intro-movie-fixture: ffmpeg made no movie"
    exit 1
fi
xvfb_start 1024x768x24 || exit 1
export SDL_VIDEODRIVER=x11 QIN_CAPTURE_FRAMES=$SIDE/frames,99999
# The movie lies loose beside the packs: run_packed.sh's options end
# where the emulator's command begins.
run=()
loose=
for argument in "$@"; do
    if [ "$argument" = -- ] && [ -z "$loose" ]; then
        run+=(--loose "$SIDE/loose")
        loose=1
    fi
    run+=("$argument")
done
[ -n "$loose" ] || run+=(--loose "$SIDE/loose")
game_start "$SIDE/out" bash "${run[@]}"
failed=0
check() {
    if [ "$2" = 0 ]; then echo "PASS xvfb-$1"; else echo "FAIL xvfb-$1: $3"; failed=1; fi
}
# shown NAME SIZE PROBES...: one of the two newest frames (the newest may
# still be being written) has SIZE and the probes' colours
# (frame_probes.py), and the window shows it exactly; a guard against
# hangs of five minutes.
shown() {
    local name=$1 deadline=$((SECONDS + 300)) why="no frame" latest
    shift
    while ((SECONDS <= deadline)) && kill -0 "$GAME_PID" 2>/dev/null; do
        for latest in $(ls -r "$SIDE/frames" 2>/dev/null | head -2); do
            why=$(python3 "$HERE/../include/frame_probes.py" "$SIDE/frames/$latest" "$@")
            if [ $? = 0 ]; then
                xwindow_shows "$window" "$SIDE/frames/$latest"
                check "$name" $? "$XWINDOW_WHY"
                return
            fi
        done
        sleep 0.2
    done
    check "$name" 1 "$why"
}
key() {
    timeout 60 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --window "$window" space
}
window=$(xwindow_find 'before the movie')
if [ -z "$window" ]; then
    check window 1 "no window titled 'before the movie'"
else
    shown game-frame-before-the-movie 320x240 80,120=00ff00 240,120=ff00ff
    key
    # 64x32 in 400x240: drawn 400x200, 20 black rows above and below.
    shown movie-frame 400x240 200,5=000000 100,120=ff0000 300,120=0000ff 200,234=000000
    xdotool mousemove --window "$window" 200 120 click 1
    shown game-frame-after-the-movie 400x240 100,120=ffff00 300,120=00ffff
    key
fi
game_wait
cat "$SIDE/out"
[ $failed = 0 ] || exit 1
exit $GAME_STATUS
