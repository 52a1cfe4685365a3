#!/bin/bash
# The bundled demo on a real X server whose OpenGL library finds no EGL
# driver (glvnd pointed at a vendor file that is not there): the runtime
# says so in one alert naming what is missing, answered here by the test
# driver, and ends with a failure status before the game draws anything.
# Usage: no_egl_xvfb.sh GRYLHOLD [EMULATOR...]
set -u
RUNTIME=$1
shift
HERE=$(dirname "$(realpath "$0")")
. "$HERE/../include/xvfb.sh"
WORK=$(mktemp -d /tmp/qin-no-egl-XXXXXX)
cleanup() {
    xvfb_stop
    rm -rf "$WORK"
}
trap cleanup EXIT
xvfb_start 1024x768x24 || exit 1
mkdir -p "$WORK/output"
SDL_VIDEODRIVER=x11 QIN_TEST_SCRIPT="$HERE/no_egl.script" QIN_TEST_OUTPUT="$WORK/output" \
    __EGL_VENDOR_LIBRARY_FILENAMES="$WORK/no-vendor.json" XDG_DATA_HOME="$WORK" \
    timeout 300 "$@" "$RUNTIME" 8 >"$WORK/console" 2>&1
status=$?
failed=0
check() {
    if eval "$2"; then echo "PASS $1"; else echo "FAIL $1: $3"; failed=1; fi
}
check no-egl-failure-status '[ "$status" -ne 0 ] && [ "$status" -ne 124 ]' "status $status"
check no-egl-one-alert-naming-egl \
    "[ \"\$(grep -c '^window Qin cannot show this game panel visible 1 buttons \[OK\] text .*EGL' '$WORK/output/records.txt' 2>/dev/null)\" = 1 ]" \
    "records: $(cat "$WORK/output/records.txt" 2>&1)"
check no-egl-game-drew-nothing "! grep -q 'Game stdout/err: Could not make\|Game stdout/err: Showed' '$WORK/Grylhold/Logs/qin.txt' 2>/dev/null" \
    "the game ran: $(cat "$WORK/console")"
exit $((failed ? 1 : 77))
