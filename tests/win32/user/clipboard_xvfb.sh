#!/bin/bash
# clipboard.exe on a real X server (Xvfb) with SDL's X11 driver, its host
# side worked by xclip both ways: the X server's text is the game's at
# start, the game's text reaches the X clipboard, and the next text xclip
# puts there comes in. Meanwhile the test driver (clipboard_x.script)
# counts how often the runtime read the X selection over 200 idle turns
# without a change: at most once (clipboard_x_check.sh).
# Usage: clipboard_xvfb.sh run_packed.sh RUNTIME PACK KEY PROGRAM [-- EMULATOR...]
set -u
HERE=$(dirname "$(realpath "$0")")
for tool in xclip xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL xvfb-clipboard: $tool is not installed (tools/setup.sh)"
        exit 1
    fi
done
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
xvfb_start 1024x768x24 || exit 1
SIDE=$(mktemp -d /tmp/qin-clipboard-xvfb-XXXXXX)
cleanup() {
    game_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
# The program finds Mode\x.txt in its data: the host side is X's.
mkdir -p "$SIDE/Mode"
: >"$SIDE/Mode/x.txt"
RUN_PACKED=("$1" "$2" "$3" "$4" "$5")
shift 5
printf 'from x' | xclip -selection clipboard
export SDL_VIDEODRIVER=x11 QIN_TEST_SCRIPT=$HERE/clipboard_x.script QIN_AFTER_RUN=$HERE/clipboard_x_check.sh
game_start "$SIDE/out" bash "${RUN_PACKED[@]}" "$SIDE/Mode" "$@"
failed=0
if [ -n "$(xwindow_find set)" ]; then
    text=$(timeout 60 xclip -o -selection clipboard)
    if [ "$text" = "game text" ]; then
        echo "PASS xvfb-game-text-on-x"
    else
        echo "FAIL xvfb-game-text-on-x: the X clipboard holds '$text'"
        failed=1
    fi
    printf 'from x again' | xclip -selection clipboard
else
    echo "FAIL xvfb-game-text-on-x: the program never set its text"
    failed=1
fi
game_wait
status=$GAME_STATUS
cat "$SIDE/out"
[ $failed = 0 ] || exit 1
exit $status
