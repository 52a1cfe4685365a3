#!/bin/bash
# statickeys.exe on a real X server (Xvfb) with SDL's X11 driver: once its
# window of the "Static" class shows, xdotool types 'a' into it through
# the server's keyboard, and the program judges what its GetMessage got.
# Usage: statickeys_xvfb.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
if ! command -v xdotool >/dev/null; then
    echo "FAIL xvfb-static-keys: xdotool is not installed (tools/setup.sh)"
    exit 1
fi
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
xvfb_start 1024x768x24 || exit 1
OUT=$(mktemp /tmp/qin-statickeys-xvfb-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -f "$OUT"
}
trap cleanup EXIT
export SDL_VIDEODRIVER=x11
game_start "$OUT" bash "$@"
window=$(xwindow_find 'Static Keys')
if [ -n "$window" ]; then
    echo "PASS xvfb-static-window-shown"
    xwindow_keys "$window" a
else
    echo "FAIL xvfb-static-window-shown: no window titled Static Keys"
    game_stop
fi
game_wait
cat "$OUT"
exit $GAME_STATUS
