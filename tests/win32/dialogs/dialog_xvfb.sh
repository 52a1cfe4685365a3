#!/bin/bash
# dialog.exe on a real X server (Xvfb) with SDL's X11 driver: the test
# driver plays dialog_xvfb.script, and once it has clicked into the edit
# field (its marker record) xdotool types "abc" through the X server. The
# run is judged as the offscreen one (dialog_check.sh).
# Usage: dialog_xvfb.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
if ! command -v xdotool >/dev/null; then
    echo "FAIL xvfb-dialog: xdotool is not installed (tools/setup.sh)"
    exit 1
fi
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
xvfb_start 1024x768x24 || exit 1
SIDE=$(mktemp -d /tmp/qin-dialog-xvfb-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
# The run's work folder, where the driver writes its records.
printf 'echo "$1" >"%s/work"\n' "$SIDE" >"$SIDE/before.sh"
export SDL_VIDEODRIVER=x11 QIN_TEST_SCRIPT=$HERE/dialog_xvfb.script QIN_AFTER_RUN=$HERE/dialog_check.sh
export QIN_BEFORE_RUN=$SIDE/before.sh
game_start "$SIDE/out" bash "$@"
typed=0
# A guard against hangs only: three minutes.
deadline=$((SECONDS + 180))
while ((SECONDS < deadline)); do
    work=$(cat "$SIDE/work" 2>/dev/null)
    if [ -n "$work" ] && [ -s "$work/output/records.txt" ]; then
        window=$(xwindow_find 'Controls: slider' 60)
        timeout 60 xdotool windowfocus --sync "$window"
        xdotool type abc
        typed=1
        break
    fi
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.1
done
game_wait
status=$GAME_STATUS
cat "$SIDE/out"
if [ $typed = 1 ]; then
    echo "PASS xvfb-typed-with-xdotool"
else
    echo "FAIL xvfb-typed-with-xdotool: the script never reached the edit field"
fi
exit $status
