#!/bin/bash
# gamma.exe on a real X server (Xvfb, whose RandR CRTC has a gamma table
# as a desktop's display has) with SDL's X11 driver: the host must take
# the ramp, and the server's table must be the game's ramp while the
# program holds it (read with xgamma.c); when the program has ended with
# its ramp still set, the table must be the one the display had before it
# started (a known one, set here first).
# Usage: gamma_xvfb.sh RUN_PACKED_COMMAND...
set -u
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
SIDE=$(mktemp -d /tmp/qin-gamma-xvfb-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
xgamma_build "$SIDE" || exit 1
xvfb_start 1024x768x24 || exit 1
failed=0
check() {
    if [ "$2" = 0 ]; then echo "PASS xvfb-$1"; else echo "FAIL xvfb-$1: $3"; failed=1; fi
}
# table FILE KIND: a 256-entry table in xgamma's form: "before" rises
# from 0 to 65535 less the channel's number; "game" is gamma.exe's ramp.
table() {
    python3 - "$2" >"$1" <<'EOF'
import sys
print(256)
for channel in range(3):
    if sys.argv[1] == "before":
        values = [max(i * 257 - channel, 0) for i in range(256)]
    else:
        values = [i * 200 + channel * 7 for i in range(255)] + [0xFFF1 + channel]
    print(" ".join(map(str, values)))
EOF
}
table "$SIDE/before" before
table "$SIDE/game" game
"$XGAMMA" set "$SIDE/before" || { echo "FAIL xvfb-gamma-table: this X server has no gamma table"; exit 1; }
game_start "$SIDE/out" env SDL_VIDEODRIVER=x11 "$@"
# The program names its window once its ramp is on the display; a guard
# against hangs of five minutes.
deadline=$((SECONDS + 300))
window=
while [ -z "$window" ] && kill -0 "$GAME_PID" 2>/dev/null && ((SECONDS <= deadline)); do
    window=$(xdotool search --name '^gamma set$' 2>/dev/null | head -1)
    [ -z "$window" ] && sleep 0.2
done
if [ -z "$window" ]; then
    check gamma-ramp-taken 1 "the program never had its ramp on the display"
else
    "$XGAMMA" get >"$SIDE/held"
    cmp -s "$SIDE/held" "$SIDE/game"
    check gamma-server-holds-the-games-ramp $? "the server's table is $(head -c 120 "$SIDE/held")..."
    timeout 60 xdotool windowfocus --sync "$window" 2>/dev/null
    xdotool key --window "$window" space
fi
game_wait
cat "$SIDE/out"
"$XGAMMA" get >"$SIDE/after"
cmp -s "$SIDE/after" "$SIDE/before"
check gamma-display-given-back-at-the-end $? "the server's table is $(head -c 120 "$SIDE/after")..."
grep -qF "gamma: the host took the ramp" "$SIDE/out"
check gamma-case-took $? "the program saw the host refuse the ramp"
[ $failed = 0 ] || exit 1
exit $GAME_STATUS
