#!/bin/bash
# The bundled demo on a real X server (Xvfb) with SDL's X11 driver, as a
# player on a desktop runs it: its Direct3D device draws into the X11
# window. Asked to hold its last frame, the demo keeps it in the window;
# the window's pixels as the server holds them must be that frame as the
# runtime captured it, which must be the reference rasteriser's frame
# (FRAME_CHECK). Closing the window as a window manager does ends the
# game with status 0 after the frames it was asked for.
# Usage: demo_xvfb.sh GRYLHOLD FRAME_CHECK DIFFERENCES [EMULATOR...]
set -u
RUNTIME=$1
FRAME_CHECK=$2
DIFFERENCES=$3
shift 3
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
WORK=$(mktemp -d /tmp/qin-demo-xvfb-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
xwindow_build "$WORK" || exit 1
xvfb_start 1024x768x24 || exit 1
FRAMES=8
LAST=$(printf '%s/frames/frame-%05d.png' "$WORK" $((FRAMES - 1)))
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
export SDL_VIDEODRIVER=x11
game_start "$WORK/console" env XDG_DATA_HOME="$WORK" QIN_CAPTURE_FRAMES="$WORK/frames" "$@" "$RUNTIME" hold $FRAMES
# A guard against hangs only: five minutes for the frames.
deadline=$((SECONDS + 300))
while [ ! -s "$LAST" ] && kill -0 "$GAME_PID" 2>/dev/null && ((SECONDS <= deadline)); do
    sleep 0.2
done
window=$(xwindow_find 'Grylhold demo')
check demo-xvfb-window-shows-last-frame '[ -n "$window" ] && xwindow_shows "$window" "$LAST"' \
    "${XWINDOW_WHY:-no window}; $(cat "$WORK/console")"
[ -n "$window" ] && xwindow_close "$window"
deadline=$((SECONDS + 120))
while kill -0 "$GAME_PID" 2>/dev/null && ((SECONDS <= deadline)); do
    sleep 0.2
done
kill -0 "$GAME_PID" 2>/dev/null && kill -TERM -- -"$GAME_PID"
game_wait
LOG="$WORK/Grylhold/Logs/qin.txt"
check demo-xvfb-closed-with-status-0 '[ "$GAME_STATUS" -eq 0 ]' "status $GAME_STATUS; $(cat "$WORK/console")"
check demo-xvfb-frames-reported "grep -qF 'Game stdout/err: Showed $FRAMES frames' '$LOG'" \
    "no frame report in the log"
mkdir -p "$DIFFERENCES"
"$FRAME_CHECK" --demo "$WORK/frames" "$DIFFERENCES" $((FRAMES - 1)) || failed=1
exit $((failed ? 1 : 77))
