#!/bin/bash
# windowfullscreen.exe on a real X server (Xvfb) with SDL's X11 driver:
# after each step the window's pixels as the server holds them must be the
# frame the runtime presented (captured), with the step's colours:
# windowed, Reset to full screen (the window covers the 1024x768 screen),
# Reset back; then, with the program presenting no more, Alt+Enter into
# full screen and out again, each showing the kept picture at the new size
# (frames the runtime presents itself); the focus moved to another window
# and back (the program checks that it heard WM_ACTIVATE again); the window closed as a window manager closes it (WM_CLOSE
# reaches the program, which ends). With QIN_TEST_WINDOW_MANAGER=jwm the
# same runs under a window manager (jwm), which decorates the window and
# answers its moves and resizes itself: the window comes back from full
# screen at exactly its old size there too.
# Usage: window_fullscreen_xvfb.sh run_packed.sh ARGUMENTS...
set -u
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
. "$HERE/../include/xwindow.sh"
SIDE=$(mktemp -d /tmp/qin-window-fullscreen-XXXXXX)
cleanup() {
    game_stop
    xwm_stop
    xvfb_stop
    rm -rf "$SIDE"
}
trap cleanup EXIT
xwindow_build "$SIDE" || exit 1
xvfb_start 1024x768x24 || exit 1
case "${QIN_TEST_WINDOW_MANAGER:-}" in
"") ;;
jwm) xwm_run window-manager "$SIDE" ;;
*)
    echo "FAIL xvfb-window-manager: unknown window manager '$QIN_TEST_WINDOW_MANAGER' (jwm or none)"
    exit 1
    ;;
esac
export SDL_VIDEODRIVER=x11 QIN_CAPTURE_FRAMES=$SIDE/frames,99999
game_start "$SIDE/out" bash "$@"
failed=0
# shows NAME N SIZE COLOUR: frame N is SIZE with COLOUR in the middle of
# its top left block, and the window shows it.
shows() {
    xwindow_frame_shows "$1" "$window" "$SIDE/frames" "$2" "$3" "$4" || failed=1
}
window=$(xwindow_find 'window fullscreen')
other=$(xwindow_find 'window fullscreen other')
if [ -z "$window" ] || [ -z "$other" ]; then
    echo "FAIL xvfb-window: no windows titled 'window fullscreen' and 'window fullscreen other'"
    failed=1
else
    shows windowed 0 320x240 00ff00
    xwindow_keys "$window" space
    shows reset-to-fullscreen 1 1024x768 ff00ff
    xwindow_keys "$window" space
    shows reset-to-windowed 2 320x240 0000ff
    xwindow_keys "$window" space
    shows last-frame 3 320x240 ff8000
    # The program presents no more: the runtime shows its picture again.
    xwindow_keys "$window" alt+Return
    shows alt-enter-into-fullscreen-keeps-the-picture 4 1024x768 ff8000
    xwindow_keys "$window" alt+Return
    shows alt-enter-out-of-fullscreen-keeps-the-picture 5 320x240 ff8000
    timeout 60 xdotool windowfocus --sync "$other" 2>/dev/null
    timeout 60 xdotool windowfocus --sync "$window" 2>/dev/null
    shows focus-back 5 320x240 ff8000
    xwindow_keys "$window" space
    xwindow_close "$window"
fi
game_wait
cat "$SIDE/out"
[ $failed = 0 ] || exit 1
exit $GAME_STATUS
